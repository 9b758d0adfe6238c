#pragma once
// The digest that signs a request. OpenSSL computes it on Linux
// (DigestOpenssl.cpp), the system's CNG on Windows (DigestWindows.cpp).

#include <string>
#include <string_view>

namespace fax {

/// MD5 (RFC 1321) of the bytes, as exactly 32 upper-case hex digits.
/// Throws std::runtime_error if the system's library cannot compute it.
std::string Md5Hex(std::string_view bytes);

}  // namespace fax
