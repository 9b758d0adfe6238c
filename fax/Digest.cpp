/*
 * Spells digests as hex text; the bytes come from Md5 and Sha256::Finish, which the platform's own
 * source supplies.
 */
#include "fax/Digest.h"

namespace fax {

std::string Md5Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Md5Digest digest = Md5(bytes);
    std::string hex(2 * digest.size(), '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // The high half goes first: 0xA7 becomes "A", then "7".
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string LowerHex(std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(2 * bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    return hex;
}

std::string Sha256::FinishHex() {
    // Finish gives up the state, so a second call throws.
    const Sha256Digest digest = Finish();
    return LowerHex(digest);
}

}  // namespace fax
