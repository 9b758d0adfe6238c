// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "fax/Digest.h"

namespace fax {

Md5Digest Md5(std::string_view bytes) {
    Md5Digest digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // Nothing is held yet at this point, so this failure can throw at once; later ones are kept in
    // ok until the handles are closed.
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        throw std::runtime_error("Cannot compute the MD5 digest: the system refused");
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most 4 GiB - 1 per call.
    std::string_view left = bytes;
    // Empty input skips the loop and still yields a digest, that of zero bytes.
    while (ok && !left.empty()) {
        // Steps of 1 GiB stay within a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        const ULONG step = left.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(left.size());
        ok = BCRYPT_SUCCESS(::BCryptHashData(
            hash, reinterpret_cast<PUCHAR>(const_cast<char*>(left.data())), step, 0));
        left.remove_prefix(step);
    }
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), 16, 0));
    // The hash stays null when BCryptCreateHash failed. It was made from the provider, so it goes
    // before the provider is closed.
    if (hash != nullptr) {
        ::BCryptDestroyHash(hash);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) {
        throw std::runtime_error("Cannot compute the MD5 digest: the system refused");
    }
    return digest;
}

// Owns both handles. They start null so that the destructor closes just what was opened, even when
// the Sha256 constructor throws between the two calls: state_ is built by then and is destroyed on
// the way out.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) {
            ::BCryptDestroyHash(hash);
        }
        if (algorithm != nullptr) {
            ::BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

namespace {

[[noreturn]] void Sha256Refused() {
    throw std::runtime_error("Cannot compute the SHA-256 digest: the system refused");
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                      nullptr, 0)) ||
        !BCRYPT_SUCCESS(
            ::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        Sha256Refused();
    }
}

// The moves and the destructor are defaulted here because unique_ptr can delete State only where
// it is complete. A moved-from object has a null state_, which Update and Finish refuse.
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
    if (!state_) {
        Sha256Refused();
    }
    // BCryptHashData takes at most 4 GiB - 1 per call.
    while (!bytes.empty()) {
        const ULONG step =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes.size());
        // The cast drops const only to fit the signature; the call does not write to its input. If
        // a later step is refused, the earlier ones are already in the hash.
        if (!BCRYPT_SUCCESS(::BCryptHashData(
                state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), step,
                0))) {
            Sha256Refused();
        }
        bytes.remove_prefix(step);
    }
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    if (!state_ || !BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest.data(),
                                                      static_cast<ULONG>(digest.size()), 0))) {
        Sha256Refused();
    }
    // Closes the handles and makes any later Update or Finish throw.
    state_.reset();
    return digest;
}

}  // namespace fax
