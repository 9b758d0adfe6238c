#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "fax/Digest.h"

namespace fax {

Md5Digest Md5(std::string_view bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &digestLength) != 1 || digestLength != 16) {
        throw std::runtime_error("Cannot compute the MD5 digest: OpenSSL refused");
    }
    Md5Digest result{};
    std::copy_n(digest.begin(), result.size(), result.begin());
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
