#include "fax/FieldCoding.h"

#include "fax/Base64.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace fax {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// For each byte: its encoded form in the first three bytes and its width in
// the fourth. Plain bytes (letters, digits, space as "+") are one wide.
struct Code {
    char bytes[3];
    unsigned char width;
};
constexpr std::array<Code, 256> MakeCodes() {
    std::array<Code, 256> codes{};
    for (int b = 0; b < 256; ++b) {
        const bool alnum =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (alnum || b == ' ') {
            codes[b] = {{static_cast<char>(b == ' ' ? '+' : b), 0, 0}, 1};
        } else {
            codes[b] = {{'%', kHex[b >> 4], kHex[b & 0x0F]}, 3};
        }
    }
    return codes;
}
constexpr std::array<Code, 256> kCodes = MakeCodes();

}  // namespace

std::size_t EncodedFormFieldLength(std::string_view value) {
    std::size_t length = 0;
    for (const char c : value) {
        length += kCodes[static_cast<unsigned char>(c)].width;
    }
    return length;
}

std::size_t EncodeFormFieldInto(std::string_view value, char* out) {
    // Without branches: every byte stores three, the output moves on by the
    // byte's width. Three more input bytes still to come guarantee the extra
    // stores stay inside the output; the last three are stored exactly.
    char* const start = out;
    const auto* in = reinterpret_cast<const unsigned char*>(value.data());
    const std::size_t n = value.size();
    std::size_t i = 0;
    for (; i + 3 < n; ++i) {
        const Code& code = kCodes[in[i]];
        std::memcpy(out, code.bytes, 3);
        out += code.width;
    }
    for (; i < n; ++i) {
        const Code& code = kCodes[in[i]];
        std::memcpy(out, code.bytes, code.width);
        out += code.width;
    }
    return static_cast<std::size_t>(out - start);
}

std::string EncodeFormField(std::string_view value) {
    std::string out(EncodedFormFieldLength(value), '\0');
    EncodeFormFieldInto(value, out.data());
    return out;
}

std::size_t Base64EncodeInto(std::string_view bytes, char* out) {
    return Base64EncodeWith(FastestBase64Path(), bytes, out);
}

std::string Base64Encode(std::string_view bytes) {
    std::string out(Base64Length(bytes.size()) + 1, '\0');
    out.resize(Base64EncodeInto(bytes, out.data()));
    return out;
}

}  // namespace fax
