#pragma once
// How faxaccount shows a typed result: for people (text, a record as
// aligned "NAME: value" lines, an array as a table) or as JSON for scripts.
// Records are read through their descriptions, property by property. Every
// text the peer sent is cleaned for a terminal (fax::CleanPeerText) or, in
// JSON, escaped, with the secrets masked either way.

#include <initializer_list>
#include <string>
#include <string_view>

#include "soapclient/Call.h"

namespace faxaccount {

/// What a peer must never get shown: the digest a hostile peer may echo.
using Secrets = std::initializer_list<std::string_view>;

/// A record as "NAME: value" lines in declared order, the names padded so the
/// values line up; an array property is shown as a table after the lines.
std::string RecordLines(const service::TRemotable& record, Secrets secrets = {});

/// Records of one class as a table: a header of property names, then one row
/// each ("-" for an empty slot); columns as wide as their widest cell.
std::string RecordTable(const soapclient::Records& records, const service::TypeInfo& element,
                        Secrets secrets = {});

/// The result for people, ending in a newline. `resultType` is the
/// operation's result type (it names an empty array's columns).
std::string HumanText(const soapclient::Result& result, const service::TypeInfo& resultType,
                      Secrets secrets = {});

/// The result as one line of JSON: a string, a number (null for NaN and the
/// infinities, which JSON lacks), an object of the record's properties in
/// declared order (null for no record), or an array of them.
std::string Json(const soapclient::Result& result, Secrets secrets = {});

/// A JSON string literal of text: every control character (C0, DEL, C1) is
/// escaped as \u00XX and bytes that are not UTF-8 become \ufffd, so the
/// line is valid JSON that shows nothing raw on a terminal.
std::string JsonString(std::string_view utf8);

}  // namespace faxaccount
