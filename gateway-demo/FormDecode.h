#pragma once
// The application/x-www-form-urlencoded decoder the demo gateway reads
// requests with.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "fax/Expected.h"

namespace gateway {

/// Decoded fields in body order per name; a name may occur more than once.
using FormFields = std::multimap<std::string, std::string>;

/// Why a body is not a form. The decoder finds one kind of fault (a "%" not
/// followed by two hex digits), so its code is where: the byte offset.
struct FormError {
    std::size_t at = 0;   ///< offset of the bad "%" in the body
    std::string message;  ///< says what and at which byte
};

/// The fields, or why the body is not a form.
using DecodedForm = fax::Expected<FormFields, FormError>;

/// Decodes a form body: pairs are separated by "&", a pair's name and value
/// by its first "=" (a pair without "=" has an empty value), empty pairs are
/// skipped; in names and values "+" is a space and "%XX" (hex digits in either
/// case) is that byte. Any other "%" is an error, and no field is returned
/// then. Bytes are passed on as they are: no character set is assumed.
/// Never throws except std::bad_alloc.
DecodedForm DecodeForm(std::string_view body);

}  // namespace gateway
