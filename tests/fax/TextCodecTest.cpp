// GBK text (code page 936) into UTF-8, through this system's converter.

#include "fax/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Either the whole text converts or the error is the offset, from 0, of the first byte that does
// not fit. In B4 AB D5 0A the first two bytes form a character, and D5 cannot pair with a line
// break, so the offset is 2, where the broken pair starts.
TEST(Utf8FromGbk, ConvertsOrNamesTheFirstBrokenByte) {
    struct Case {
        const char* name;
        std::string gbk;
        std::string utf8;       // when it converts
        std::size_t badAt = 0;  // else where it breaks
        bool converts = true;
    };
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"ASCII", "Fax 010-5555", "Fax 010-5555"},
        // 传真号码,单位
        {"Chinese and ASCII", "\xB4\xAB\xD5\xE6\xBA\xC5\xC2\xEB,\xB5\xA5\xCE\xBB", "传真号码,单位"},
        {"a lead byte cut off at the end", "ab\xB4", "", 2, false},
        {"a lead byte before a line break", "\xB4\xAB\xD5\n", "", 2, false},
        {"a byte no GBK character starts with",
         "a\xFF"
         "b",
         "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = fax::Utf8FromGbk(c.gbk);
        ASSERT_EQ(converted.has_value(), c.converts);
        if (c.converts) {
            EXPECT_EQ(*converted, c.utf8);
        } else {
            EXPECT_EQ(converted.error(), c.badAt);
            // GbkFormEnd finds the same place without converting, so the two must agree.
            EXPECT_EQ(fax::GbkFormEnd(c.gbk), c.badAt);
        }
    }
}

}  // namespace
