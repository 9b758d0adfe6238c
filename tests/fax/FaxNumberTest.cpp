/*
 * Feeds typed fax numbers to NormalizeFaxNumber and checks both sides of its result: the bare
 * digits, or an error with its kind, position and character. One table holds accepted spellings,
 * the other refused ones.
 */
#include "fax/FaxNumber.h"

#include <gtest/gtest.h>

namespace {

using fax::BadFaxNumber;

struct Typed {
    const char* typed;
    const char* digits;
};

TEST(FaxNumber, SeparatorsPeopleTypeAreDropped) {
    const Typed cases[] = {
        {"01012345678", "01012345678"},
        {"010-1234 5678", "01012345678"},
        {"(010) 1234.5678", "01012345678"},
        {"  8  ", "8"},
    };
    for (const Typed& c : cases) {
        const auto number = fax::NormalizeFaxNumber(c.typed);
        ASSERT_TRUE(number.has_value()) << c.typed;
        EXPECT_EQ(*number, c.digits) << c.typed;
    }
}

struct Refused {
    const char* typed;
    BadFaxNumber::Kind kind;
    // Counted from 1 and in characters, not bytes: the three-byte dash after "12" is at 3. It is
    // 0, with an empty character, when the error concerns the input as a whole (Empty, TooLong).
    std::size_t position;
    // The whole UTF-8 character; a byte that is not valid UTF-8, such as 0xFF, is reported as
    // U+FFFD.
    const char* character;
};

TEST(FaxNumber, AnythingElseIsRefusedAtItsFirstBadCharacter) {
    const Refused cases[] = {
        {"", BadFaxNumber::Kind::Empty, 0, ""},
        {" - ( ) .", BadFaxNumber::Kind::Empty, 0, ""},
        {"+8610", BadFaxNumber::Kind::BadCharacter, 1, "+"},
        {"010 12a4", BadFaxNumber::Kind::BadCharacter, 7, "a"},
        {"中文1", BadFaxNumber::Kind::BadCharacter, 1, "中"},
        // A full-width dash is not a separator; positions count characters.
        {"12\xEF\xBC\x8D"
         "3",
         BadFaxNumber::Kind::BadCharacter, 3, "\xEF\xBC\x8D"},
        {"1\t2", BadFaxNumber::Kind::BadCharacter, 2, "\t"},
        {"1\xFF", BadFaxNumber::Kind::BadCharacter, 2, "\xEF\xBF\xBD"},
        {"123456789012345678901234567890123", BadFaxNumber::Kind::TooLong, 0, ""},
    };
    for (const Refused& c : cases) {
        const auto number = fax::NormalizeFaxNumber(c.typed);
        // Must stop the test here, because error() may not be read when there is a value.
        ASSERT_FALSE(number.has_value()) << c.typed;
        EXPECT_EQ(number.error().kind, c.kind) << c.typed;
        EXPECT_EQ(number.error().position, c.position) << c.typed;
        EXPECT_EQ(number.error().character, c.character) << c.typed;
    }
}

}  // namespace
