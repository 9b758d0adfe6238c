#pragma once
// Strict Base64 for the documents the demo gateway receives.

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

/// Decodes canonical RFC 4648 Base64 (alphabet A-Z a-z 0-9 + /, "=" fill):
/// the length is a multiple of 4, "=" appears only as the last one or two
/// characters, the bits the fill leaves over are zero, and nothing else
/// (no line breaks or spaces) is allowed. Empty in, empty out. Returns
/// nothing for any other text.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace gateway
