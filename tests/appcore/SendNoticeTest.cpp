// The box after a send, for each way a send ends, and the title that
// captions it.

#include <gtest/gtest.h>

#include <algorithm>

#include "appcore/SendNotice.h"
#include "appcore/WindowText.h"

namespace {

using Kind = fax::SendOutcome::Kind;

// Sets the kind alone; each test adds the fields its case needs.
fax::SendOutcome SendOutcomeOf(Kind kind) {
    fax::SendOutcome outcome;
    outcome.kind = kind;
    return outcome;
}

// Closing the window silences one outcome only, the cancelled send. An answer or a document
// problem is still shown, because the user could not otherwise learn of it.
TEST(NoticeFor, EachOutcomeGetsItsBox) {
    fax::SendOutcome answered = SendOutcomeOf(Kind::Answered);
    // The leading blanks and the angle brackets must reach the box unchanged: the answer is
    // neither trimmed nor treated as markup.
    answered.answer = "  12345 <b>";
    fax::SendOutcome refused = SendOutcomeOf(Kind::Refused);
    refused.answer = "-1";
    refused.refusalCode = -1;
    fax::SendOutcome failed = SendOutcomeOf(Kind::Failed);
    failed.failure.kind = fax::SendError::HttpStatus;
    failed.failure.reason = "HTTP status 500";
    failed.excerpt = "quota used up";
    fax::SendOutcome cancelled = SendOutcomeOf(Kind::NotSent);
    cancelled.failure.kind = fax::SendError::Cancelled;
    fax::SendOutcome unreadable = SendOutcomeOf(Kind::DocumentError);
    unreadable.document = fax::SendOutcome::Document::CannotOpen;
    unreadable.documentText = "Cannot open file \"C:\\x.doc\". No such file.";

    struct Case {
        const char* name;
        fax::SendOutcome outcome;
        bool closing;
        std::optional<app::Notice> notice;
    };
    // The expected error texts come from the same wording functions, so the table checks which
    // text is chosen and what it is given. For the failure, that is the reason followed by the
    // quoted excerpt. The checks after the loop look at the wording itself.
    const Case cases[] = {
        {"answer as it came", answered, false, app::Notice{false, "  12345 <b>"}},
        {"empty answer", SendOutcomeOf(Kind::Answered), false, app::Notice{false, ""}},
        {"answer while closing", answered, true, app::Notice{false, "  12345 <b>"}},
        {"refusal", refused, false, app::Notice{true, app::RefusalUtf8(-1, "-1")}},
        {"failure", failed, false,
         app::Notice{true, app::SendFailureUtf8(fax::SendError::HttpStatus,
                                                "HTTP status 500: \"quota used up\"")}},
        {"cancelled", cancelled, false, app::Notice{false, "已取消发送，传真没有发出。"}},
        {"cancelled by closing", cancelled, true, std::nullopt},
        {"document", unreadable, false,
         app::Notice{true, app::DocumentProblemUtf8(unreadable, "x.doc")}},
        {"document while closing", unreadable, true,
         app::Notice{true, app::DocumentProblemUtf8(unreadable, "x.doc")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::NoticeFor(c.outcome, "x.doc", c.closing), c.notice);
    }
    // The texts the error boxes carry are the ones worded for the kinds.
    EXPECT_NE(app::RefusalUtf8(-1, "-1").find("网关的应答：-1"), std::string::npos);
    EXPECT_NE(app::DocumentProblemUtf8(unreadable, "x.doc").find("Cannot open file"),
              std::string::npos);
}

// The answer box shows what faxsend shows: no character that reorders or
// hides text, no echoed password field, and no more than fits a screen.
TEST(NoticeFor, AnswerIsCleanedAndBounded) {
    // Runs one answer through the whole notice. value() throws if there is no notice, which fails
    // the test instead of comparing an empty text.
    const auto shown = [](std::string answer) {
        fax::SendOutcome outcome = SendOutcomeOf(Kind::Answered);
        outcome.answer = std::move(answer);
        return app::NoticeFor(outcome, "x.doc", false).value().text;
    };
    // One replacement character stands for each removed one, so the reader can see that something
    // was there.
    const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD
    EXPECT_EQ(shown("202412160001"), "202412160001");
    EXPECT_EQ(shown("ok\nline two"), "ok\nline two");
    // U+202E turns "LIVE" into "EVIL" on the screen.
    EXPECT_EQ(shown("\xE2\x80\xAE"
                    "EVIL"),
              replaced + "EVIL");
    // ESC and BEL are replaced, while the printable rest of the terminal sequence stays; without
    // its control characters it is plain text.
    EXPECT_EQ(shown("\x1B]52;c;aGk=\x07id"), replaced + "]52;c;aGk=" + replaced + "id");
    EXPECT_EQ(shown("sn=X&pwd=0123456789ABCDEF0123456789ABCDEF"), "sn=X&pwd=***");

    // A single line of 1,048,576 characters, so the limit on characters has to cut it and not the
    // limit on lines. The text added after the cut names the full size, and the 200 extra bytes
    // leave room for it.
    const std::string wide = shown(std::string(1024 * 1024, 'a'));
    EXPECT_EQ(wide.substr(0, app::kAnswerShownChars), std::string(app::kAnswerShownChars, 'a'));
    EXPECT_NE(wide.find("1048576"), std::string::npos) << wide.substr(app::kAnswerShownChars);
    EXPECT_LT(wide.size(), app::kAnswerShownChars + 200);

    // 500 lines of five bytes each make 2,500 bytes, the size looked for below.
    std::string tall;
    for (int i = 0; i < 500; ++i) {
        tall += "line\n";
    }
    const std::string cut = shown(tall);
    // Each line takes five bytes with its line break, so n whole lines without the last break are
    // 5 * n - 1 bytes; three lines would be 14.
    EXPECT_EQ(cut.substr(0, 5 * app::kAnswerShownLines - 1),
              tall.substr(0, 5 * app::kAnswerShownLines - 1));
    // The two extra line breaks leave room for the note that follows the cut.
    EXPECT_LE(static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n')),
              app::kAnswerShownLines + 2);
    EXPECT_NE(cut.find("2500"), std::string::npos);
}

// Letters outside ASCII are lowered too, and the first character is counted by code point: the
// four bytes of U+1D400 stay together and the letters after it are lowered. A name that starts
// with a stop has an empty title. Some literals are split because B and C are hex digits and would
// otherwise be read as part of the escape before them.
TEST(TitleFromFileName, CutsAtTheFirstStopAndLowersAllButTheFirstCharacter) {
    const struct {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"Project1", "Project1"},
        {"PROJECT1.EXE", "Project1"},
        {"Project1.exe", "Project1"},
        {"my.app.bin", "my"},
        {"MyFax", "Myfax"},
        {"app_tests", "app_tests"},
        {"X", "X"},
        {"x", "x"},
        {"", ""},
        {".hidden", ""},
        {"ÄÖÜ.EXE", "Äöü"},
        {"ŁŹŻ", "Łźż"},
        {"ΑΒΓ", "Αβγ"},
        {"ПРИВЕТ", "Привет"},
        {"传真FAX.bin", "传真fax"},
        {"\xF0\x9D\x90\x80"
         "BC",
         "\xF0\x9D\x90\x80"
         "bc"},
        {"A\xFF"
         "B",
         "A\xFF"
         "b"},  // a stray byte stays as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(app::TitleFromFileName(c.fileName), c.title);
    }
}

}  // namespace
