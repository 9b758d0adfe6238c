#pragma once
// UTF-8 one character at a time, with the checks the reply excerpt and the
// SOAP text values both need: no overlong forms, no surrogates, nothing past
// U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace fax {

/// Appends the UTF-8 form of the code point `c` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);

/// One character read from UTF-8 text.
struct Utf8Char {
    char32_t value = 0xFFFD;  ///< U+FFFD when not valid
    std::size_t length = 1;   ///< bytes used; 1 when not valid
    bool valid = false;
};

/// The character starting at text[at] (at < text.size()). A byte that cannot
/// start one, a cut-off or broken sequence, an overlong form, a surrogate or
/// a value past U+10FFFF gives an invalid character one byte long.
Utf8Char DecodeUtf8(std::string_view text, std::size_t at);

/// The length of `text` without a last sequence that more bytes could still
/// complete (a lead byte and fewer continuation bytes than it announces), so
/// text arriving in pieces is converted without cutting a character. Broken
/// sequences are not held back: more bytes cannot mend them.
std::size_t CompleteUtf8Length(std::string_view text) noexcept;

}  // namespace fax
