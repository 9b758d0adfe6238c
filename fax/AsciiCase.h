#pragma once
// Comparing protocol words (tag names, markers) in any ASCII letter case;
// other bytes, UTF-8 included, compare as they are.

#include <cstddef>
#include <string_view>

namespace fax {

/// `c` with A-Z made a-z; every other byte as it is.
constexpr char AsciiLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// True when `a` and `b` differ at most in the case of ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace fax
