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

}  // namespace fax
