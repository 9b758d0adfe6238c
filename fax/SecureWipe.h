#pragma once
// Clearing secrets from memory before it is given back.

#include <string>

namespace fax {

/// Overwrites every byte the string owns (its whole capacity) with zeros in a
/// way the compiler cannot drop, then empties it.
void SecureWipe(std::string& secret) noexcept;

}  // namespace fax
