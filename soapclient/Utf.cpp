/*
 * Converts text between UTF-16 and UTF-8, one code point at a time. The two directions treat bad
 * input differently: ToUtf8 always gives a result and replaces unpaired surrogates, while FromUtf8
 * stops at the first malformed character and returns a message with its byte offset or the reason.
 * Only well-formed text therefore survives a round trip unchanged.
 */
#include "soapclient/Utf.h"

namespace soapclient {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate, which ToUtf8 ensures. The lead byte
// marks the length and each following byte carries six bits: 0x20AC becomes E2 82 AC.
void Append(std::string& out, char32_t c) {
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

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // Each half gives ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            Append(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            // Skips the low half, which would otherwise be read again as unpaired and add a
            // replacement character.
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            Append(out, 0xFFFD);
        } else {
            Append(out, c);
        }
    }
    return out;
}

fax::Expected<std::u16string, std::string> FromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        // The smallest code point that needs this length; a lower result is an overlong form, such
        // as C0 80 for 0.
        char32_t least = 0;
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return fax::Unexpected("byte " + std::to_string(i) + " cannot start a UTF-8 character");
        }
        // Guarantees that the loop below reads within bytes; i is below the size here, so the
        // subtraction cannot wrap.
        if (bytes.size() - i < length) {
            return fax::Unexpected(std::string("the text ends inside a UTF-8 character"));
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return fax::Unexpected("byte " + std::to_string(i + k) +
                                       " breaks a UTF-8 character");
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Well-formed bits can still spell a forbidden value: ED A0 80 decodes to the surrogate
        // 0xD800, and F4 90 80 80 to 0x110000.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return fax::Unexpected("bytes from " + std::to_string(i) +
                                   " are not a valid UTF-8 character");
        }
        if (c >= 0x10000) {
            // The subtraction leaves 20 bits, split ten and ten: 0x1F600 becomes 0xF600, then D83D
            // DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

}  // namespace soapclient
