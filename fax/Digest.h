#pragma once
// The digest that signs a request. OpenSSL computes it on Linux
// (DigestOpenssl.cpp), the system's CNG on Windows (DigestWindows.cpp).

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace fax {

using Md5Digest = std::array<unsigned char, 16>;

/// MD5 (RFC 1321) of the bytes, from the system's library. Throws
/// std::runtime_error if it cannot compute it.
Md5Digest Md5(std::string_view bytes);

/// Md5 of the bytes as exactly 32 upper-case hex digits.
std::string Md5Hex(std::string_view bytes);

/// The bytes as lower-case hex digits, two a byte.
std::string LowerHex(std::span<const unsigned char> bytes);

using Sha256Digest = std::array<unsigned char, 32>;

/// SHA-256 (FIPS 180-4) fed piece by piece: the content hash of journal
/// rows kept before XXH3 (ContentHash.h). Throws std::runtime_error if the
/// system's library refuses.
class Sha256 {
  public:
    Sha256();
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    /// Adds the bytes to what was fed so far.
    void Update(std::string_view bytes);
    /// The digest of everything fed; afterwards the object takes no more.
    Sha256Digest Finish();
    /// Finish as exactly 64 lower-case hex digits.
    std::string FinishHex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fax
