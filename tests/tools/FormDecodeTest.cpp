/*
 * Checks gateway::DecodeForm, which turns a form body into named fields or an error holding the
 * byte offset of the bad escape. Well-formed bodies are compared field by field, malformed ones by
 * offset and full message. The last test feeds it what the client's fax::EncodeFormField writes,
 * so the two sides cannot drift apart unnoticed.
 */
#include "gateway-demo/FormDecode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fax/FieldCoding.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copying into a vector keeps repeated names and the container's iteration order, so a comparison
// checks both.
Pairs AsPairs(const gateway::FormFields& fields) {
    return Pairs(fields.begin(), fields.end());
}

TEST(DecodeForm, DecodesWellFormedBodies) {
    struct Case {
        const char* name;
        std::string body;
        Pairs fields;  // in name order, then body order
    };
    // Fields come out sorted by name, so srcnumber precedes stime although the body has them the
    // other way round. The expected value with a zero byte is given its length, 4, because a plain
    // literal would end at that byte.
    const Case cases[] = {
        {"empty body", "", {}},
        {"one pair", "a=b", {{"a", "b"}}},
        {"plus is a space", "t=a+b", {{"t", "a b"}}},
        {"escapes in either case", "v=%2b%2F%3D%7e", {{"v", "+/=~"}}},
        {"escaped plus stays a plus", "v=%2B", {{"v", "+"}}},
        {"high and zero bytes", "v=%B4%AB%00x", {{"v", std::string("\xB4\xAB\0x", 4)}}},
        {"escaped name", "%73n=1", {{"sn", "1"}}},
        {"empty value", "stime=&srcnumber=", {{"srcnumber", ""}, {"stime", ""}}},
        {"pair without equals", "flag", {{"flag", ""}}},
        {"only the first equals splits", "a=b=c", {{"a", "b=c"}}},
        {"empty pairs skipped", "&&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"repeated name kept twice", "a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"empty name", "=x", {{"", "x"}}},
        {"raw bytes pass through", "v=\xFF\r\n", {{"v", "\xFF\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gateway::DecodedForm form = gateway::DecodeForm(c.body);
        ASSERT_TRUE(form) << form.error().message;
        EXPECT_EQ(AsPairs(*form), c.fields);
    }
}

TEST(DecodeForm, RefusesBadEscapesSayingWhere) {
    struct Case {
        const char* body;
        std::size_t at;
    };
    // The offset counts from the start of the whole body and points at the percent sign: in
    // "a=1&b=x%0g" that is byte 7. In "a=%%41" the first percent sign is the bad one, since "%4"
    // follows it.
    for (const Case& c : {Case{"%", 0}, Case{"a=%4", 2}, Case{"a=%G0", 2}, Case{"a=1&b=x%0g", 7},
                          Case{"a%=1", 1}, Case{"a=%%41", 2}, Case{"a=% 1", 2}}) {
        SCOPED_TRACE(c.body);
        const gateway::DecodedForm form = gateway::DecodeForm(c.body);
        ASSERT_FALSE(form);
        EXPECT_EQ(form.error().at, c.at);
        EXPECT_EQ(form.error().message, "bad percent escape at byte " + std::to_string(c.at) +
                                            " (\"%\" must be followed by two hex digits)");
    }
}

TEST(DecodeForm, UndoesTheClientsFieldEncodingForEveryByte) {
    std::string everyByte;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    const std::string body = "x=" + fax::EncodeFormField(everyByte) +
                             "&t=" + fax::EncodeFormField("sample_\xB4\xAB\xD5\xE6");
    const gateway::DecodedForm form = gateway::DecodeForm(body);
    ASSERT_TRUE(form) << form.error().message;
    EXPECT_EQ(AsPairs(*form), (Pairs{{"t", "sample_\xB4\xAB\xD5\xE6"}, {"x", everyByte}}));
}

}  // namespace
