// MD5 through OpenSSL's own routine rather than EVP: EVP's first digest
// fetches the algorithm from the provider tables, which costs a small send
// more instructions than the rest of its start together. The routine is
// deprecated for new designs; the gateway's digest is MD5 all the same. The
// routine does not ask the providers, so where only FIPS implementations
// may be used (which offer no MD5) it is refused here, as EVP would.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <stdexcept>

#include "fax/Digest.h"

namespace fax {

Md5Digest Md5(std::string_view bytes) {
    static_assert(sizeof(Md5Digest) == MD5_DIGEST_LENGTH);
    if (EVP_default_properties_is_fips_enabled(nullptr) != 0) {
        throw std::runtime_error("Cannot compute the MD5 digest: OpenSSL refused");
    }
    MD5_CTX ctx;
    Md5Digest result{};
    const bool done = MD5_Init(&ctx) == 1 && MD5_Update(&ctx, bytes.data(), bytes.size()) == 1 &&
                      MD5_Final(result.data(), &ctx) == 1;
    // The state held the password's bytes.
    OPENSSL_cleanse(&ctx, sizeof ctx);
    if (!done) {
        throw std::runtime_error("Cannot compute the MD5 digest: OpenSSL refused");
    }
    return result;
}

struct Sha256::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("Cannot compute the SHA-256 digest: OpenSSL refused");
    }
}

Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
    if (!state_ || EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("Cannot compute the SHA-256 digest: OpenSSL refused");
    }
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (!state_ || EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("Cannot compute the SHA-256 digest: OpenSSL refused");
    }
    state_.reset();
    return digest;
}

}  // namespace fax
