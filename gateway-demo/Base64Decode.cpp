/*
 * Turns Base64 text into bytes through a 256-entry lookup table built at compile time, in which -1
 * marks a character outside the alphabet. The decoder sets aside up to two trailing "=", then
 * shifts six bits per character into an accumulator and emits a byte once eight or more are held.
 */
#include "gateway-demo/Base64Decode.h"

#include <array>
#include <cstdint>

namespace gateway {
namespace {

constexpr std::array<std::int8_t, 256> MakeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr std::array<std::int8_t, 256> kValues = MakeTable();

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t fill = 0;
    while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') {
        ++fill;
    }
    const std::string_view digits = text.substr(0, text.size() - fill);
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : digits) {
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value < 0) {
            return std::nullopt;  // also a third "=" or one in the middle
        }
        // Older bits may run off the top of the unsigned value, since just the low `held` ones are
        // still needed. "QQ==" gives 16 twice, so bits is 1040 with 12 held: 1040 >> 4 is 65, "A",
        // and the four bits left are zero.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // What the fill leaves over must be zero bits, so each text has one decoding.
    if ((bits & ((1U << held) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

}  // namespace gateway
