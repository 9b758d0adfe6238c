/*
 * Reduces a typed number to its digits in one pass that ends at the first character it cannot
 * accept. A refusal travels as a BadFaxNumber, which DescribeBadFaxNumber words together with the
 * same typed text.
 */
#include "fax/FaxNumber.h"

#include "fax/Utf8.h"

namespace fax {

namespace {

bool IsSeparator(char c) noexcept {
    return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')';
}

}  // namespace

Expected<std::string, BadFaxNumber> NormalizeFaxNumber(std::string_view typed) {
    std::string digits;
    std::size_t position = 0;
    for (std::size_t at = 0; at < typed.size();) {
        // Digits and separators are one byte each, so this counts characters: in "12 é" the bad
        // one is at 4.
        ++position;
        const char c = typed[at];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
            ++at;
            continue;
        }
        if (IsSeparator(c)) {
            ++at;
            continue;
        }
        // Decodes the whole character, so the message does not show half of a multi-byte one.
        const Utf8Char bad = DecodeUtf8(typed, at);
        BadFaxNumber problem{BadFaxNumber::Kind::BadCharacter, position, {}};
        AppendUtf8(problem.character, bad.value);
        return Unexpected(std::move(problem));
    }
    if (digits.empty()) {
        return Unexpected(BadFaxNumber{});
    }
    // Checked after the scan, so 40 digits and an "x" are reported as BadCharacter, not TooLong.
    if (digits.size() > kMaxFaxDigits) {
        return Unexpected(BadFaxNumber{BadFaxNumber::Kind::TooLong, 0, {}});
    }
    return digits;
}

std::string DescribeBadFaxNumber(std::string_view typed, const BadFaxNumber& problem) {
    const std::string start = "\"" + std::string(typed) + "\" is not a fax number: ";
    switch (problem.kind) {
        case BadFaxNumber::Kind::Empty:
            return start + "it has no digit";
        case BadFaxNumber::Kind::TooLong:
            return start + "it has more than " + std::to_string(kMaxFaxDigits) + " digits";
        case BadFaxNumber::Kind::BadCharacter:
            break;
    }
    return start + "\"" + problem.character + "\" at character " +
           std::to_string(problem.position) +
           " (only digits, spaces, dashes, dots and parentheses)";
}

}  // namespace fax
