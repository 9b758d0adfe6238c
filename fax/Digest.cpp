#include "fax/Digest.h"

namespace fax {

std::string Md5Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Md5Digest digest = Md5(bytes);
    std::string hex(2 * digest.size(), '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string Sha256::FinishHex() {
    static constexpr char kHex[] = "0123456789abcdef";
    const Sha256Digest digest = Finish();
    std::string hex(2 * digest.size(), '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace fax
