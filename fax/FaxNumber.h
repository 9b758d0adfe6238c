#pragma once
// A fax number as people type it and as the gateway takes it: the same rule
// wherever a number comes in (the settings, --to, a list file, a dialog, a
// phone book or its CSV).

#include <cstddef>
#include <string>
#include <string_view>

#include "fax/Expected.h"

namespace fax {

/// The most digits a fax number may have.
inline constexpr std::size_t kMaxFaxDigits = 32;

/// Why a typed number is not a fax number.
struct BadFaxNumber {
    enum class Kind {
        Empty,         ///< no digit at all
        BadCharacter,  ///< a character other than a digit or a separator
        TooLong,       ///< more than kMaxFaxDigits digits
    };
    Kind kind = Kind::Empty;
    /// BadCharacter: the 1-based position of the first bad character,
    /// counted in characters (not bytes), and that character as UTF-8
    /// (U+FFFD when the bytes are not valid UTF-8).
    std::size_t position = 0;
    std::string character;
};

/// The digits the gateway takes. Spaces, dashes, dots and parentheses are
/// dropped; anything else is refused with the first bad character's place.
Expected<std::string, BadFaxNumber> NormalizeFaxNumber(std::string_view typed);

/// Why `typed` is not a fax number, in the command-line tools' English:
/// "\"010-55x1\" is not a fax number: \"x\" at character 7 (only digits,
/// spaces, dashes, dots and parentheses)".
std::string DescribeBadFaxNumber(std::string_view typed, const BadFaxNumber& problem);

}  // namespace fax
