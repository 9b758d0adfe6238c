#pragma once
// The digest that signs a request. OpenSSL computes it on Linux
// (DigestOpenssl.cpp), the system's CNG on Windows (DigestWindows.cpp).

#include <array>
#include <string>
#include <string_view>

namespace fax {

using Md5Digest = std::array<unsigned char, 16>;

/// MD5 (RFC 1321) of the bytes, from the system's library. Throws
/// std::runtime_error if it cannot compute it.
Md5Digest Md5(std::string_view bytes);

/// Md5 of the bytes as exactly 32 upper-case hex digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace fax
