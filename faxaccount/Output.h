#pragma once
// How faxaccount shows a typed result: for people (text as is, a record as
// aligned "NAME: value" lines, an array as a table) or as JSON for scripts.
// Records are read through their descriptions, property by property.

#include <string>

#include "soapclient/Call.h"

namespace faxaccount {

/// A record as "NAME: value" lines in declared order, the names padded so the
/// values line up; an array property is shown as a table after the lines.
std::string RecordLines(const service::TRemotable& record);

/// Records of one class as a table: a header of property names, then one row
/// each ("-" for an empty slot); columns as wide as their widest cell.
std::string RecordTable(const soapclient::Records& records, const service::TypeInfo& element);

/// The result for people, ending in a newline. `resultType` is the
/// operation's result type (it names an empty array's columns).
std::string HumanText(const soapclient::Result& result, const service::TypeInfo& resultType);

/// The result as one line of JSON: a string, a number (null for NaN and the
/// infinities, which JSON lacks), an object of the record's properties in
/// declared order (null for no record), or an array of them.
std::string Json(const soapclient::Result& result);

/// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view utf8);

}  // namespace faxaccount
