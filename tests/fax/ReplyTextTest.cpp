/*
 * Pins down how the answer is taken from the gateway's two-line XML reply. The text is split at
 * line breaks outside quotes, empty lines are skipped, and the second line is returned with its
 * <string> tags removed but its bytes otherwise untouched. Each table row is put to both
 * functions, since the text alone cannot tell an empty answer from a missing one.
 */
#include "SharedValues.h"
#include "fax/ReplyText.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using testsupport::kTempuriNs;
// Has no line break at its end, so each case chooses its own. As a plain pointer it needs a
// std::string on the other side of +, hence the s suffixes.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// An empty `expected` occurs with either value of `hasAnswerLine`.
struct ReplyCase {
    const char* name;
    std::string body;
    std::string expected;
    bool hasAnswerLine;
};

// The opening tag must match the expected namespace to be removed; under another one it stays, and
// only the closing tag goes.
std::string Line(const std::string& answer) {
    return std::string("<string xmlns=\"") + kTempuriNs + "\">" + answer + "</string>";
}

TEST(ExtractReplyText, TakesTheSecondItemWithoutTheStringTags) {
    using namespace std::string_literals;
    // The s suffix also keeps zero bytes inside a literal, so they reach the function. There the
    // text ends: "87", a zero byte and "5</string>" give 87. The apostrophe in "it's" opens a
    // stretch that never closes, so the following line break no longer separates and "more"
    // belongs to the answer.
    const ReplyCase cases[] = {
        {"gateway answer", kDecl + "\r\n"s + Line("875"), "875", true},
        {"LF only", kDecl + "\n"s + Line("875") + "\n", "875", true},
        {"upper-case tags and namespace",
         kDecl + "\r\n<STRING XMLNS=\"HTTP://TEMPURI.ORG/\">875</STRING>"s, "875", true},
        {"mixed-case tags", kDecl + "\r\n<String xmlns=\"http://tempuri.org/\">-3</sTrInG>"s, "-3",
         true},
        {"single line", kDecl, "", false},
        {"empty body", "", "", false},
        {"only line breaks", "\r\n\r\n\n", "", false},
        {"zero byte ends the text", kDecl + "\r\n"s + Line("87") + "\0"s + "5</string>", "87",
         true},
        {"zero byte before the second line", kDecl + "\0\r\n"s + Line("875"), "", false},
        {"leading empty lines and CR LF pairs",
         "\r\n\n\r\n"s + kDecl + "\r\n\r\n" + Line("875") + "\r\n", "875", true},
        {"quoted stretch spans a line break in the first item",
         "<?xml version='1.0\r\nx'?>\r\n"s + Line("875"), "875", true},
        {"quoted stretch spans a line break in the answer",
         kDecl + "\r\n"s + Line("a'b\r\nc'd") + "\r\nthird", "a'b\r\nc'd", true},
        {"the other quote does not close the stretch",
         kDecl + "\r\n"s + Line("a\"b'c\r\nd'e\"f") + "\r\nthird", "a\"b'c\r\nd'e\"f", true},
        {"unclosed quote runs to the end", kDecl + "\r\n"s + Line("it's") + "\r\nmore",
         "it's\r\nmore", true},
        {"empty answer", kDecl + "\r\n"s + Line(""), "", true},
        {"third line ignored", kDecl + "\r\n"s + Line("1") + "\r\n" + Line("2"), "1", true},
        {"other namespace is kept", kDecl + "\r\n<string xmlns=\"http://other/\">875</string>"s,
         "<string xmlns=\"http://other/\">875", true},
        {"every closing tag removed", kDecl + "\r\n"s + Line("a</string>b"), "ab", true},
        {"bytes pass unconverted", kDecl + "\r\n"s + Line("&amp;\xE4\xBD\xA0\xFF"),
         "&amp;\xE4\xBD\xA0\xFF", true},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The namespace is passed in lower case throughout, so the upper-case row shows that the
        // comparison ignores case.
        EXPECT_EQ(fax::ExtractReplyText(c.body, kTempuriNs), c.expected);
        EXPECT_EQ(fax::HasAnswerLine(c.body), c.hasAnswerLine);
    }
}

TEST(ExtractReplyText, RemovalDoesNotRescanWhatItJoins) {
    // Removing the inner tag joins "</str" and "ing>": a single left-to-right
    // pass leaves that new tag in place.
    const std::string body = std::string(kDecl) + "\n</str</string>ing>";
    EXPECT_EQ(fax::ExtractReplyText(body, kTempuriNs), "</string>");
}

}  // namespace
