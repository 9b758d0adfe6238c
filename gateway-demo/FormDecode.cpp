/*
 * Decodes an urlencoded form body in one pass from "&" to "&". Each pair is split at its first "="
 * before its escapes are decoded, so an encoded "%26" or "%3D" ends up as data and not as a
 * separator. The first bad escape ends the work with its offset in the whole body.
 */
#include "gateway-demo/FormDecode.h"

namespace gateway {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decodes one name or value; `offset` is its place in the body, for the error.
fax::Expected<void, FormError> DecodeComponent(std::string_view text, std::size_t offset,
                                               std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // An escape cut short by the end of the text gets -1 for the missing digit and fails
            // like a wrong one. "%41" gives 4 and 1, so 4 * 16 + 1 = 65, "A".
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                const std::size_t at = offset + i;
                return fax::Unexpected(
                    FormError{at, "bad percent escape at byte " + std::to_string(at) +
                                      " (\"%\" must be followed by two hex digits)"});
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return {};
}

}  // namespace

DecodedForm DecodeForm(std::string_view body) {
    FormFields fields;
    std::size_t start = 0;
    std::string name;
    std::string value;
    // `<=` lets an empty body and a trailing "&" make one more pass over an empty pair, which is
    // skipped. The last pass sets start to size + 1, which ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            const std::string_view rawName = pair.substr(0, equals);
            const std::string_view rawValue =
                equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
            if (auto decoded = DecodeComponent(rawName, start, name); !decoded) {
                return fax::Unexpected(std::move(decoded).error());
            }
            // Without an "=", equals is npos and the offset wraps round to start. It goes unused
            // then, because decoding the empty value cannot fail.
            if (auto decoded = DecodeComponent(rawValue, start + equals + 1, value); !decoded) {
                return fax::Unexpected(std::move(decoded).error());
            }
            // Moving from both strings is fine although they are reused: DecodeComponent() clears
            // its output before writing to it.
            fields.emplace(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return fields;
}

}  // namespace gateway
