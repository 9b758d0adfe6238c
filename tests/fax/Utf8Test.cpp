/*
 * Checks how many bytes of a chunk can be used at once, holding back only a last character that
 * later bytes may still finish.
 */
#include "fax/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// 中 is E4 B8 AD; 😀 is F0 9F 98 80.
TEST(CompleteUtf8Length, HoldsBackOnlyASequenceMoreBytesCanComplete) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t complete;
    };
    // "ab" and three bytes of a four-byte character give 2, the start of that character. C0 and FF
    // count as complete: no later byte can mend them, so waiting would never end.
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "path\n", 5},
        {"whole three-byte", "a\xE4\xB8\xAD", 4},
        {"lead of three only", "a\xE4", 1},
        {"two of three", "a\xE4\xB8", 1},
        {"two of two-byte missing", "a\xC3", 1},
        {"whole four-byte", "\xF0\x9F\x98\x80", 4},
        {"three of four", "ab\xF0\x9F\x98", 2},
        {"lone continuation", "a\x80", 2},
        {"continuations past any lead", "\x80\x80\x80\x80", 4},
        {"invalid lead", "a\xFF", 2},
        {"overlong lead C0", "a\xC0", 2},
        {"whole before cut", "\xE4\xB8\xAD\xE6\x96", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::CompleteUtf8Length(c.text), c.complete);
    }
}

}  // namespace
