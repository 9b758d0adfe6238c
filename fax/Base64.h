#pragma once
// The project's own Base64 encoder: a scalar path and SIMD paths, the
// fastest the processor runs chosen once at run time.

#include <cstddef>
#include <span>
#include <string_view>

namespace fax {

/// The encoder's ways of working; every one gives the same text.
enum class Base64Path { Scalar, Ssse3, Avx2 };

/// The paths this processor can run, Scalar first.
std::span<const Base64Path> Base64PathsHere() noexcept;

/// The fastest of them (what Base64EncodeInto in fax/FieldCoding.h uses).
Base64Path FastestBase64Path() noexcept;

/// Base64 (RFC 4648 alphabet, "=" fill) of `bytes` written to `out`, which
/// must hold (size + 2) / 3 * 4 bytes, through `path`, which must be one of
/// Base64PathsHere(); returns the length written.
std::size_t Base64EncodeWith(Base64Path path, std::string_view bytes, char* out) noexcept;

}  // namespace fax
