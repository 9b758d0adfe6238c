#include "fax/SecureWipe.h"

#include <openssl/crypto.h>

namespace fax {

void SecureWipe(std::string& secret) noexcept {
    // Wipe the whole capacity: an earlier, longer value may still sit past size().
    secret.resize(secret.capacity());
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace fax
