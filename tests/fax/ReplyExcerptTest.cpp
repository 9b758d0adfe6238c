/*
 * Feeds hostile, broken and ordinary gateway answers to the functions that make peer text fit to
 * show, and compares the exact result. ReplyExcerpt reduces a whole reply, often HTML, to one
 * short line; CleanPeerText keeps the text in one of three forms; MaskSecrets only replaces
 * secrets. The secrets to hide are passed with each call. The order of the steps matters
 * throughout: markup and invisible characters must be out of the way before a secret is looked
 * for, and the cut to length must come after the masking.
 */
#include "fax/ReplyExcerpt.h"

#include <gtest/gtest.h>

#include <string>

#include "SharedValues.h"

namespace {

using testsupport::kAccountDigest;
// Second secret in the lists below. It is also an ordinary word, so a reply that merely contains
// it is masked too.
constexpr std::string_view kMaskedPassword = "secret";

// The shape of ASP.NET's error page for a request over its httpRuntime limit.
const std::string kAspNetPage =
    "<!DOCTYPE html>\r\n<html>\r\n    <head>\r\n"
    "        <title>Upload size exceeds httpRuntime limit</title>\r\n"
    "        <meta name=\"viewport\" content=\"width=device-width\" />\r\n"
    "        <style>\r\n         body {font-family:\"Verdana\";font-weight:normal;}\r\n"
    "         p {margin-top:-5px}\r\n        </style>\r\n    </head>\r\n"
    "    <body bgcolor=\"white\">\r\n"
    "            <span><H1>Server Error in '/' Application.<hr width=100% size=1 "
    "color=silver></H1>\r\n"
    "            <h2> <i>Maximum request length exceeded.</i> </h2></span>\r\n"
    "    </body>\r\n</html>\r\n<!--\r\n[HttpException]: Maximum request length exceeded.\r\n-->";

// Builds runs of a multi-byte character, which std::string's fill constructor cannot do.
std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(ReplyExcerpt, TakesTheFirstMeaningfulLineCleanAndSafe) {
    const std::string longLine(300, 'x');
    struct Case {
        const char* name;
        std::string reply;
        std::string excerpt;
    };
    // A line of dashes is passed over, yet "-3" is taken, so a digit is enough to make a line
    // count. The control-character text is given its length, 23, because it holds a zero byte that
    // would otherwise end it; that byte and the BEL before it become a single space. Each byte
    // that is not UTF-8 gives its own U+FFFD, also the two of a character broken off at the end.
    // In the last cut, 150 + 60 = 210 characters shrink to 150 + 49 and the ellipsis, 200 in all.
    const Case cases[] = {
        {"plain text", "Service Unavailable\r\nmore", "Service Unavailable"},
        {"blank and empty lines first", "\r\n  \t\r\n\n -- \n  disk full  \n", "disk full"},
        {"ASP.NET page: the title, not the style block", kAspNetPage,
         "Upload size exceeds httpRuntime limit"},
        {"block tags end lines, inline tags do not",
         "<html><body><p><b>Error:</b> quota <i>used</i> up<br>next</p>", "Error: quota used up"},
        {"script and comment are never text",
         "<script>var a = 'x';</script><!-- hidden --><div>shown</div>", "shown"},
        {"a gateway answer at an error status",
         "<?xml version=\"1.0\"?>\r\n"
         "<string xmlns=\"http://tempuri.org/\">-3</string>",
         "-3"},
        {"entities decoded", "<p>a &lt;b&gt; &amp; &quot;c&quot; &#26102;&#x95F4;&nbsp;d</p>",
         "a <b> & \"c\" 时间 d"},
        {"a plain < is text", "1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"control characters become spaces", std::string("bad\x1B[31m red\x07\0tail\x7F end", 23),
         "bad [31m red tail end"},
        {"C1 controls too",
         "a\xC2\x9B"
         "1m b",
         "a 1m b"},
        {"bytes that are not UTF-8", "ok \xFF\xFE end \xE4\xB8",
         "ok \xEF\xBF\xBD\xEF\xBF\xBD end "
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Chinese text counts as meaningful", "<h1>\xE6\x9C\x8D\xE5\x8A\xA1</h1>",
         "\xE6\x9C\x8D\xE5\x8A\xA1"},
        {"cut to 200 characters with an ellipsis", longLine,
         std::string(199, 'x') + "\xE2\x80\xA6"},
        {"exactly 200 characters stay whole", std::string(200, 'y'), std::string(200, 'y')},
        {"cut counts characters, not bytes", std::string(150, 'a') + Repeat("\xE6\x97\xB6", 60),
         std::string(150, 'a') + Repeat("\xE6\x97\xB6", 49) + "\xE2\x80\xA6"},
        {"nothing meaningful", "<html><body>\r\n &nbsp; -- </body></html>", ""},
        {"empty", "", ""},
        {"an unclosed tag is text", "<b unclosed", "<b unclosed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The secrets are passed here too, though none of these replies holds one: masking must
        // leave ordinary text as it is.
        const std::string excerpt = fax::ReplyExcerpt(c.reply, {kAccountDigest, kMaskedPassword});
        EXPECT_EQ(excerpt, c.excerpt);
    }
}

TEST(ReplyExcerpt, NeverShowsTheDigestOrPasswordOfAnEchoedRequest) {
    // Shaped like a real request body, with the digest as the value of pwd=.
    const std::string body = "sn=ABC-DEF-123-12345&pwd=" + std::string(kAccountDigest) +
                             "&mobile=01234567890&content=1%2Edoc%2CaGVsbG8%3D";
    struct Case {
        const char* name;
        std::string reply;
        std::string excerpt;
    };
    // When the whole request comes back, the excerpt ends with its first line, before the body is
    // reached. The digest split by <b> is found only if inline tags are removed first. In the last
    // case the value is neither of the given secrets, so the key pwd= alone causes the masking, up
    // to the next space.
    const Case cases[] = {
        {"the body echoed", body,
         "sn=ABC-DEF-123-12345&pwd=***&mobile=01234567890&content=1%2Edoc%2CaGVsbG8%3D"},
        {"the whole request echoed, head first",
         "POST /webservice.asmx/mdFaxSend HTTP/1.0\r\nHost: x\r\n\r\n" + body,
         "POST /webservice.asmx/mdFaxSend HTTP/1.0"},
        {"the digest in lower case, anywhere",
         "<p>bad signature " + std::string("b3f15443174f8cdad16de8941057f8ab") + " for account</p>",
         "bad signature *** for account"},
        {"the digest split by an inline tag", "<p>sig B3F15443174F<b>8CDAD16DE8941057F8AB</b></p>",
         "sig ***"},
        {"the password", "<p>password secret is wrong</p>", "password *** is wrong"},
        {"any pwd= value, even one not given", "error: pwd=0123ABCD rejected",
         "error: pwd=*** rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string excerpt = fax::ReplyExcerpt(c.reply, {kAccountDigest, kMaskedPassword});
        EXPECT_EQ(excerpt, c.excerpt);
        // A piece from inside the digest, so that one masked only in part is noticed as well.
        EXPECT_EQ(excerpt.find("8CDAD16DE"), std::string::npos);
    }
    // A long echo whose digest sits right at the cut is masked before the cut.
    const std::string padded = std::string(190, 'p') + std::string(kAccountDigest) + " end";
    // Unmasked, the text has 190 + 32 + 4 = 226 characters and would be cut; masked, it has 190 +
    // 3 + 4 = 197 and stays whole, without an ellipsis. Cutting first would leave the digest's
    // first nine characters, which no longer match the secret.
    const std::string cut = fax::ReplyExcerpt(padded, {kAccountDigest});
    EXPECT_EQ(cut, std::string(190, 'p') + "*** end");
}

}  // namespace

namespace {

// Unlike in an excerpt, a control character here leaves a visible box, so the reader sees that
// something was there.
TEST(CleanPeerText, LeavesNothingATerminalActsOnAndMasksTheDigest) {
    constexpr std::string_view kBox = "\xEF\xBF\xBD";  // U+FFFD
    const std::string box(kBox);
    struct Case {
        const char* name;
        std::string text;
        fax::PeerTextForm form;
        std::string shown;
    };
    // Literals are split where a hex digit follows an escape, since "\x9b1" would be read as one
    // longer escape. CR LF gives one line feed and so does a lone CR; a tab becomes a space.
    // OneLine turns the line break into a space but keeps the double space in the text, while
    // Excerpt also trims and folds runs of blanks. Only Excerpt is cut: 900,000 characters come
    // down to the limit, ellipsis included, but 3000 in Lines pass whole.
    const Case cases[] = {
        {"escape and OSC",
         "\x1b]52;c;eA==\x07"
         "ok\x1b[2J",
         fax::PeerTextForm::Lines, box + "]52;c;eA==" + box + "ok" + box + "[2J"},
        {"C1, DEL and not UTF-8",
         "a\xc2\x9b"
         "1m\x7f\xff"
         "b",
         fax::PeerTextForm::Lines, "a" + box + "1m" + box + box + "b"},
        {"a bidirectional override", "x\xe2\x80\xaey", fax::PeerTextForm::Lines, "x" + box + "y"},
        {"line breaks kept, CR made one", "a\r\nb\rc\nd\te", fax::PeerTextForm::Lines,
         "a\nb\nc\nd e"},
        {"one line", "a\r\nb  c", fax::PeerTextForm::OneLine, "a b  c"},
        {"an excerpt is one trimmed line", "\n  a \r\n\t b  ", fax::PeerTextForm::Excerpt, "a b"},
        {"the digest in any case and pwd=",
         "x " + std::string(kAccountDigest) + " pwd=abc&y " + "b3f15443174f8cdad16de8941057f8ab",
         fax::PeerTextForm::Lines, "x *** pwd=***&y ***"},
        {"Chinese is kept", "\xe4\xbd\xa0\xe5\xa5\xbd", fax::PeerTextForm::Excerpt,
         "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"an excerpt is cut", std::string(900 * 1000, 'w'), fax::PeerTextForm::Excerpt,
         std::string(fax::kExcerptMaxChars - 1, 'w') + "\xE2\x80\xA6"},
        {"a result is not", std::string(3000, 'w'), fax::PeerTextForm::Lines,
         std::string(3000, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::CleanPeerText(c.text, {kAccountDigest, kMaskedPassword}, c.form), c.shown);
    }
}

}  // namespace

// A screen shows format characters as nothing: a digest split by them reads
// whole there, so it is masked whole, by every way peer text is shown.
TEST(MaskSecrets, MatchesAcrossFormatCharacters) {
    // The 32 characters are split into 5, 20 and 7, with one format character at the first gap and
    // two at the second, so runs of them must be skipped as well.
    const std::string digest(kAccountDigest);
    // Zero width space, soft hyphen, word joiner and zero width no-break space, in UTF-8.
    for (const char* format : {"\xE2\x80\x8B", "\xC2\xAD", "\xE2\x81\xA0", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(format)));
        const std::string split = "id " + digest.substr(0, 5) + format + digest.substr(5, 20) +
                                  format + format + digest.substr(25) + " end";
        EXPECT_EQ(fax::MaskSecrets(split, {kAccountDigest}), "id *** end");
        EXPECT_EQ(fax::CleanPeerText(split, {kAccountDigest}, fax::PeerTextForm::Lines),
                  "id *** end");
        EXPECT_EQ(fax::ReplyExcerpt(split, {kAccountDigest}), "id *** end");
    }
    // Text without a secret keeps what it shows.
    EXPECT_EQ(fax::CleanPeerText("875\xE2\x80\x8B", {kAccountDigest}, fax::PeerTextForm::Lines),
              "875");
}
