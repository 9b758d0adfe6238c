#include "fax/FieldCoding.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace fax {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// 1 for bytes copied as they are, 3 for escaped ones; a space is 1 ("+").
constexpr std::array<unsigned char, 256> MakeWidths() {
    std::array<unsigned char, 256> widths{};
    for (int b = 0; b < 256; ++b) {
        const bool plain =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == ' ';
        widths[b] = plain ? 1 : 3;
    }
    return widths;
}
constexpr std::array<unsigned char, 256> kWidths = MakeWidths();

}  // namespace

std::size_t EncodedFormFieldLength(std::string_view value) {
    std::size_t length = 0;
    for (const char c : value) {
        length += kWidths[static_cast<unsigned char>(c)];
    }
    return length;
}

std::size_t EncodeFormFieldInto(std::string_view value, char* out) {
    char* const start = out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (kWidths[b] == 1) {
            *out++ = b == ' ' ? '+' : c;
        } else {
            out[0] = '%';
            out[1] = kHex[b >> 4];
            out[2] = kHex[b & 0x0F];
            out += 3;
        }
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
