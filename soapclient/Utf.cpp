#include "soapclient/Utf.h"

#include "fax/Utf8.h"

namespace soapclient {
namespace {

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
            fax::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                     (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            fax::AppendUtf8(out, 0xFFFD);
        } else {
            fax::AppendUtf8(out, c);
        }
    }
    return out;
}

fax::Expected<std::u16string, std::string> FromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const fax::Utf8Char c = fax::DecodeUtf8(bytes, i);
        if (!c.valid) {
            return fax::Unexpected("bytes from " + std::to_string(i) +
                                   " are not a valid UTF-8 character");
        }
        if (c.value >= 0x10000) {
            const char32_t v = c.value - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.value);
        }
        i += c.length;
    }
    return out;
}

}  // namespace soapclient
