#include "fax/FieldCoding.h"

#include <openssl/evp.h>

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

std::string Md5Hex(std::string_view bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &digestLength) != 1 || digestLength != 16) {
        throw std::runtime_error("Cannot compute the MD5 digest: OpenSSL refused");
    }
    std::string hex(32, '\0');
    for (unsigned int i = 0; i < 16; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::size_t Base64EncodeInto(std::string_view bytes, char* out) {
    // EVP_EncodeBlock takes an int length and appends a zero byte, so feed it
    // whole groups of three in bounded blocks; the last block carries the fill.
    constexpr std::size_t kBlock = 3 * 64 * 1024;
    std::size_t written = 0;
    while (!bytes.empty()) {
        const std::size_t take = bytes.size() < kBlock ? bytes.size() : kBlock;
        unsigned char tail[5];
        const std::size_t whole = take - take % 3;
        if (whole > 0) {
            // The zero EVP_EncodeBlock appends lands on the next output byte,
            // which is either overwritten later or lies in the slack of `out`.
            written += static_cast<std::size_t>(EVP_EncodeBlock(
                reinterpret_cast<unsigned char*>(out + written),
                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(whole)));
        }
        if (take > whole) {
            EVP_EncodeBlock(tail, reinterpret_cast<const unsigned char*>(bytes.data() + whole),
                            static_cast<int>(take - whole));
            for (int i = 0; i < 4; ++i) {
                out[written++] = static_cast<char>(tail[i]);
            }
        }
        bytes.remove_prefix(take);
    }
    return written;
}

std::string Base64Encode(std::string_view bytes) {
    std::string out(Base64Length(bytes.size()) + 1, '\0');
    out.resize(Base64EncodeInto(bytes, out.data()));
    return out;
}

}  // namespace fax
