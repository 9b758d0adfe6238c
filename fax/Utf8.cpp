/*
 * Converts between code points and UTF-8 and finds where text that arrives in pieces can be cut.
 * DecodeUtf8 and CompleteUtf8Length accept the same lead bytes, and the two sets of ranges must
 * stay in step. The encoder does not check its input, while the decoder checks all it reads.
 */
#include "fax/Utf8.h"

namespace fax {

// U+20AC takes the three-byte branch: 0xE2, 0x82, 0xAC. Surrogates are encoded as they come, so
// callers must exclude them.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

Utf8Char DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t need = 0;
    char32_t value = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1FU;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0FU;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07U;
        least = 0x10000;
    } else {
        return {};
    }
    // `need` counts the bytes after the lead, so more than `need` must remain before any of them
    // is read.
    if (text.size() - at <= need) {
        return {};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if ((byte(k) & 0xC0U) != 0x80U) {
            return {};
        }
        value = (value << 6) | (byte(k) & 0x3FU);
    }
    // Catches what the lead alone cannot show: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
    // surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {value, need + 1, true};
}

std::size_t CompleteUtf8Length(std::string_view text) noexcept {
    // A lead byte is at most three bytes back from the end.
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0U) == 0x80U) {
            continue;  // a continuation byte: look further back
        }
        std::size_t length = 1;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
        }
        // For 'a', E2, 82 the lead is found at back 2 and announces 3 bytes, so 1 is returned and
        // both bytes wait.
        return length > back ? size - back : size;
    }
    // Reached for empty text or when the bytes looked at are all continuations: either they end a
    // full four-byte character or no lead can claim them.
    return size;
}

}  // namespace fax
