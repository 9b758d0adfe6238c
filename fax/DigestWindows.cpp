// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <stdexcept>

#include "fax/Digest.h"

namespace fax {

Md5Digest Md5(std::string_view bytes) {
    Md5Digest digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        throw std::runtime_error("Cannot compute the MD5 digest: the system refused");
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most 4 GiB - 1 per call.
    std::string_view left = bytes;
    while (ok && !left.empty()) {
        const ULONG step = left.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(left.size());
        ok = BCRYPT_SUCCESS(::BCryptHashData(
            hash, reinterpret_cast<PUCHAR>(const_cast<char*>(left.data())), step, 0));
        left.remove_prefix(step);
    }
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), 16, 0));
    if (hash != nullptr) {
        ::BCryptDestroyHash(hash);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) {
        throw std::runtime_error("Cannot compute the MD5 digest: the system refused");
    }
    return digest;
}

}  // namespace fax
