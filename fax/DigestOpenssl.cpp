#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "fax/Digest.h"

namespace fax {

std::string Md5Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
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

}  // namespace fax
