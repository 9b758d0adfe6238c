#pragma once
// UTF-8 on the wire, UTF-16 in the contract's text values.

#include <string>
#include <string_view>

#include "fax/Expected.h"

namespace soapclient {

/// The UTF-8 form of `text`; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

/// The UTF-16 form of `bytes`, or why they are not UTF-8 (overlong forms,
/// surrogates and code points past U+10FFFF are refused).
fax::Expected<std::u16string, std::string> FromUtf8(std::string_view bytes);

}  // namespace soapclient
