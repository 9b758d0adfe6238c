#pragma once
// The application/x-www-form-urlencoded decoder the demo gateway reads
// requests with.

#include <map>
#include <string>
#include <string_view>

namespace gateway {

/// Decoded fields in body order per name; a name may occur more than once.
using FormFields = std::multimap<std::string, std::string>;

/// What DecodeForm yields: the fields, or why the body is not a form.
struct DecodedForm {
    FormFields fields;
    std::string error;  ///< empty on success; otherwise says what and at which byte
    explicit operator bool() const { return error.empty(); }
};

/// Decodes a form body: pairs are separated by "&", a pair's name and value
/// by its first "=" (a pair without "=" has an empty value), empty pairs are
/// skipped; in names and values "+" is a space and "%XX" (hex digits in either
/// case) is that byte. Any other "%" is an error, and no field is returned
/// then. Bytes are passed on as they are: no character set is assumed.
/// Never throws except std::bad_alloc.
DecodedForm DecodeForm(std::string_view body);

}  // namespace gateway
