/*
 * Decodes form text byte by byte and gives nothing at all on the first byte or escape its coding
 * does not allow.
 */
#include "FormOracle.h"

namespace fuzzharness {
namespace {

std::optional<int> HexValue(char c, FormCoding coding) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (coding == FormCoding::Any && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::string> DecodeFormComponent(std::string_view text, FormCoding coding) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: in "%4" 0 + 2 reaches the size 2 and is
            // refused, in "%41" index 2 is the last byte.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const auto high = HexValue(text[i + 1], coding);
            const auto low = HexValue(text[i + 2], coding);
            if (!high || !low) {
                return std::nullopt;
            }
            // "%4A" gives 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else if (coding == FormCoding::Any || IsAlnum(c)) {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace fuzzharness
