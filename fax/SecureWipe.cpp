#include "fax/SecureWipe.h"

#include "fax/Memory.h"

namespace fax {

void SecureWipe(std::string& secret) noexcept {
    // Wipe the whole capacity: an earlier, longer value may still sit past size().
    secret.resize(secret.capacity());
    SecureZero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace fax
