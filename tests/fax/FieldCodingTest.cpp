/*
 * Checks the text codings that a request's fields go through: form escaping, MD5 in hex and
 * Base64. Fixed tables of inputs and expected texts cover the known values. Beyond the tables,
 * form escaping is tried on each of the 256 byte values, and Base64 on an input long enough to
 * cross its internal blocks. The length functions are held to the size of the text actually
 * produced.
 */
#include "fax/FieldCoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Inputs are std::string and not char pointers, so that a case may contain zero bytes; such a case
// has to give its length, as "control bytes" does with 6.
struct CodingCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(EncodeFormField, MatchesTheFormCodingTable) {
    std::string highBytes;
    std::string highEscapes;
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        highBytes += static_cast<char>(b);
        static constexpr char kHex[] = "0123456789ABCDEF";
        // High nibble first: 0xB4 gives kHex[11] and kHex[4], so "%B4".
        highEscapes += {'%', kHex[b >> 4], kHex[b & 15]};
    }
    const CodingCase cases[] = {
        {"empty", "", ""},
        {"space", "a b", "a+b"},
        {"punctuation", ".,+/=-_*", "%2E%2C%2B%2F%3D%2D%5F%2A"},
        {"more punctuation", "~!\"#$%&'()", "%7E%21%22%23%24%25%26%27%28%29"},
        {"control bytes", std::string("\x00\x01\t\r\n\x7F", 6), "%00%01%09%0D%0A%7F"},
        {"letters and digits", "AZaz09Zz", "AZaz09Zz"},
        {"phone number", "13800138000", "13800138000"},
        {"GBK title",
         "sample_\xB4\xAB\xD5\xE6"
         "demo",
         "sample%5F%B4%AB%D5%E6demo"},
        {"every high byte", highBytes, highEscapes},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::EncodeFormField(c.input), c.expected);
        // The predicted length must match exactly, with each escape counted as three characters:
        // "a b" is 3, while ".,+/=-_*" is 24.
        EXPECT_EQ(fax::EncodedFormFieldLength(c.input), c.expected.size());
    }
}

TEST(EncodeFormField, CopiesOnlyLettersDigitsAndSpaceForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const std::string encoded = fax::EncodeFormField(std::string(1, static_cast<char>(b)));
        const bool alnum =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        SCOPED_TRACE(b);
        if (alnum) {
            EXPECT_EQ(encoded, std::string(1, static_cast<char>(b)));
        } else if (b == ' ') {
            EXPECT_EQ(encoded, "+");
        } else {
            // Stops here on a wrong size, before the characters are indexed and parsed.
            ASSERT_EQ(encoded.size(), 3u);
            EXPECT_EQ(encoded[0], '%');
            EXPECT_EQ(std::stoi(encoded.substr(1), nullptr, 16), b);
            // stoi reads hex digits of either case, so upper case needs its own check.
            EXPECT_EQ(encoded.find_first_of("abcdef"), std::string::npos);
        }
    }
}

// The digests are expected in upper-case hex.
TEST(Md5Hex, MatchesTheRfc1321Vectors) {
    const CodingCase cases[] = {
        {"empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"digits",
         "1234567890123456789012345678901234567890123456789012345678901234567890"
         "1234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::Md5Hex(c.input), c.expected);
    }
}

// The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, which gives "+/+/" and so
// covers both characters outside the letters and digits.
TEST(Base64Encode, MatchesTheRfc4648VectorsOnOneLine) {
    const CodingCase cases[] = {
        {"empty", "", ""},
        {"f", "f", "Zg=="},
        {"fo", "fo", "Zm8="},
        {"foo", "foo", "Zm9v"},
        {"foob", "foob", "Zm9vYg=="},
        {"fooba", "fooba", "Zm9vYmE="},
        {"foobar", "foobar", "Zm9vYmFy"},
        {"high bytes use + and /", "\xFB\xFF\xBF", "+/+/"},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::Base64Encode(c.input), c.expected);
    }
}

TEST(Base64Encode, LargeInputIsOneUnbrokenLineOfTheRightLength) {
    // Longer than one internal block, and not a multiple of three.
    std::string input(3 * 64 * 1024 * 2 + 2, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<char>(i * 131 + 7);
    }
    const std::string encoded = fax::Base64Encode(input);
    // The input has 393218 bytes, which is 131072 groups of three and two bytes over, so the text
    // has 131073 * 4 = 524292 characters and ends in a single "=".
    EXPECT_EQ(encoded.size(), fax::Base64Length(input.size()));
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(encoded.substr(encoded.size() - 1), "=");
    // The tail after the block boundary equals encoding the tail alone.
    const std::size_t block = 3 * 64 * 1024;
    // Two blocks are 393216 bytes, a multiple of three, so no fill may appear at the boundary and
    // the tail starts at character 524288. The last four characters must then equal the Base64 of
    // the two leftover bytes alone.
    EXPECT_EQ(encoded.substr(fax::Base64Length(2 * block)),
              fax::Base64Encode(std::string_view(input).substr(2 * block)));
}

}  // namespace
