/*
 * Decides from the text alone whether a string is an IPv6 address. It walks the address group by
 * group, counting groups and noting whether a double colon was seen. A group that holds a dot goes
 * to the dotted-decimal check, which must accept everything that remains.
 */
#include "fax/Paths.h"

#include <cstddef>

namespace fax {
namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four decimal octets, each 0-255 without a leading zero.
bool IsDottedQuad(std::string_view text) {
    int octets = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        int value = 0;
        // Stopping after three digits keeps value at 999 or less. In "1234" the 4 is left over and
        // fails the dot test below.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return false;
        }
        ++octets;
        if (i == text.size()) {
            return octets == 4;
        }
        if (text[i] != '.' || octets == 4) {
            return false;
        }
        // A dot at the very end brings the loop round with no digits, so "1.2.3." is refused
        // there.
        ++i;
    }
}

}  // namespace

bool IsIpv6Literal(std::string_view text) noexcept {
    int groups = 0;
    bool elided = false;
    std::size_t i = 0;
    // A leading double colon is consumed here because the loop refuses empty groups. "::" alone
    // skips the loop and passes with 0 groups.
    if (text.starts_with("::")) {
        elided = true;
        i = 2;
    } else if (text.starts_with(":")) {
        return false;
    }
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != ':') {
            ++end;
        }
        const std::string_view token = text.substr(i, end - i);
        if (token.find('.') != std::string_view::npos) {
            // An IPv4 tail ends the address and stands for two groups.
            if (end != text.size() || !IsDottedQuad(token)) {
                return false;
            }
            groups += 2;
            break;
        }
        if (token.empty() || token.size() > 4) {
            return false;
        }
        for (const char c : token) {
            if (!IsHex(c)) {
                return false;
            }
        }
        ++groups;
        if (end == text.size()) {
            break;
        }
        // A third colon in a row becomes an empty group on the next pass and is refused.
        if (end + 1 < text.size() && text[end + 1] == ':') {
            if (elided) {
                return false;
            }
            elided = true;
            i = end + 2;
        } else {
            i = end + 1;
            if (i == text.size()) {
                return false;  // a single trailing colon
            }
        }
    }
    // A double colon stands for at least one group, so at most 7 may be written: "fe80::1" counts
    // 2 and passes.
    return elided ? groups <= 7 : groups == 8;
}

}  // namespace fax
