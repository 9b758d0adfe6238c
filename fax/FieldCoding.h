#pragma once
// Byte-wise coding of the values that go on the wire: form-field escaping,
// the MD5 digest that signs a request, and the Base64 of a document.

#include <cstddef>
#include <string>
#include <string_view>

#include "fax/Digest.h"

namespace fax {

/// Percent-encodes a form value byte by byte: space becomes "+", ASCII letters
/// and digits are copied, every other byte becomes "%XX" in upper-case hex.
/// An empty input gives an empty output.
std::string EncodeFormField(std::string_view value);

/// Length of EncodeFormField(value), without building it.
std::size_t EncodedFormFieldLength(std::string_view value);

/// Writes EncodeFormField(value) to out, which must hold
/// EncodedFormFieldLength(value) bytes; returns the number written.
std::size_t EncodeFormFieldInto(std::string_view value, char* out);

/// Base64 (RFC 2045 alphabet, "=" fill) as one unbroken line; empty in, empty out.
std::string Base64Encode(std::string_view bytes);

/// Writes Base64Encode(bytes) to out, which must hold Base64Length + 1 bytes
/// (one byte of slack, kept for callers sized for OpenSSL's terminating zero);
/// returns the length. The project's own encoder (fax/Base64.h).
std::size_t Base64EncodeInto(std::string_view bytes, char* out);

/// Length of Base64Encode(bytes) for a given input length.
constexpr std::size_t Base64Length(std::size_t inputLength) {
    return (inputLength + 2) / 3 * 4;
}

}  // namespace fax
