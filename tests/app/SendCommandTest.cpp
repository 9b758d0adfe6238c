// The whole road of one send: a path typed into Edit2, a press of
// Button3, the request the loopback gateway received, the box shown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "AppTestSupport.h"
#include "HttpMessage.h"
#include "LoopbackServer.h"
#include "SharedValues.h"
#include "app/AppTitle.h"
#include "app/Unit1.h"
#include "appcore/WindowText.h"
#include "fax/ReplyText.h"
#include "fax/SendCommand.h"

namespace {

using namespace std::chrono_literals;
using apptest::DialogRecorder;
using apptest::ModalCatcher;
using apptest::QtText;
using apptest::Shown;
using apptest::TestSettings;
using fax::AnswerBody;
using testsupport::kAccountDigest;
using testsupport::kTempuriNs;
using testsupport::LoopbackServer;

// Builds the whole request body, so that a missing, added or reordered field fails the comparison.
// The caller passes the content already form-encoded; it is inserted as it is. The password field
// carries the digest from the shared test values, and stime and srcnumber are present but empty.
std::string ExpectedBody(const std::string& encodedContent) {
    return "sn=ABC-DEF-123-12345&pwd=" + kAccountDigest +
           "&mobile=01234567890&content=" + encodedContent +
           "&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber=";
}

class SendRoad : public ::testing::Test {
  protected:
    QTemporaryDir dir_;

    // Returns the full path of the new file. The data reaches the disk when the QFile is destroyed
    // on return, so the form can read it straight away. Empty bytes make an empty file.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The window, sending to the loopback gateway: SendFax always goes to
    // ServiceHost's port 8060, so the gateway listens there.
    static std::unique_ptr<app::TForm1> MakeForm(const LoopbackServer& server,
                                                 app::Dialogs dialogs) {
        fax::ServiceSettings settings = TestSettings();
        settings.ServiceHost = server.Address();
        auto form = std::make_unique<app::TForm1>(settings, std::move(dialogs));
        form->show();
        // EXPECT_TRUE is needed here, as gtest's ASSERT macros work only in functions that return
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Types the path, presses Button3 and waits for the send (on its worker) to end.
    static void TypeAndSend(app::TForm1& form, const QString& path) {
        // Clears what an earlier send left, so that the typed path stands alone.
        form.Edit2->clear();
        apptest::Type(form.Edit2, path);
        // Makes sure that each typed character arrived, Chinese ones included, before the send is
        // judged. On a mismatch only this helper returns, without pressing the button.
        ASSERT_EQ(form.Edit2->text(), path);
        PressSend(form);
    }

    // Sends whatever Edit2 holds, so a second call repeats the same send. The wait runs the event
    // loop, which the window needs to learn from its worker that the send is over; it gives up
    // after 20 seconds.
    static void PressSend(app::TForm1& form) {
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.SendRunning(); }, 20000));
    }

    // A successful HTTP reply with the answer wrapped in the service's XML. Tests that expect no
    // request pass "never", a text that would show up in the message box if something were sent
    // after all.
    static LoopbackServer::Handler Reply(std::string_view answer) {
        return LoopbackServer::Answer(
            LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, answer)));
    }
};

TEST_F(SendRoad, ATypedPathIsReadEncodedSignedSentAndTheReplyShown) {
    ASSERT_TRUE(dir_.isValid());
    // A space and Chinese characters in the name test the way from the typed text to the file on
    // disk. None of the name is sent: the content starts with the fixed "1.doc,".
    const QString path = Write(QStringLiteral("传真 one.doc"), "hello fax");
    const auto server = LoopbackServer::AtGatewayPort(Reply("传真已提交 42"));
    DialogRecorder dialogs;
    const auto form = MakeForm(*server, dialogs.Dialogs());

    TypeAndSend(*form, path);

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0], ::testing::StartsWith("POST /webservice.asmx/mdFaxSend HTTP/1.0\r\n"));
    EXPECT_THAT(requests[0],
                ::testing::HasSubstr("\r\nContent-Type: application/x-www-form-urlencoded"));
    // "1.doc," + Base64("hello fax"), form-encoded.
    EXPECT_EQ(testsupport::BodyOf(requests[0]), ExpectedBody("1%2Edoc%2CaGVsbG8gZmF4"));
    // Comparing the whole list checks title, text and number of boxes in one go.
    EXPECT_EQ(dialogs.messages,
              (std::vector<Shown>{{app::ApplicationTitle(), QStringLiteral("传真已提交 42")}}));
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(form->Edit2->text(), path);
}

TEST_F(SendRoad, AnyDocumentIsSentAsOneDocEvenWhenEmpty) {
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* answer;
        std::string content;  // the form-encoded content field
        const char* absent;   // never on the wire: the file's own name
    };
    // The length is given because the data holds a zero byte, at which the constructor would
    // otherwise stop. The 37 bytes are twelve groups of three and one left over, so the Base64
    // text ends in two padding signs.
    const QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n\0\xFF", 37);
    // In the encoded content '+', '/' and '=' from Base64 become %2B, %2F and %3D; a bare plus
    // would be read as a space in form data. No bytes give no Base64 text, so the empty file
    // leaves just "1.doc,".
    const Case cases[] = {
        // "1.doc," + Base64 of the 37 bytes, form-encoded (worked out with Python).
        {"scan.pdf", pdf, "0",
         "1%2Edoc%2CJVBERi0xLjQKJeLjz9MKMSAwIG9iago8PD4%2BCmVuZG9iagoA%2Fw%3D%3D", "pdf"},
        {"empty.doc", QByteArray(), "1", "1%2Edoc%2C", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = Write(c.file, c.bytes);
        // Made anew for each case, with that case's answer. The gateway port is fixed, so the
        // server has to be gone at the end of one round before the next can listen there.
        const auto server = LoopbackServer::AtGatewayPort(Reply(c.answer));
        DialogRecorder dialogs;
        const auto form = MakeForm(*server, dialogs.Dialogs());

        TypeAndSend(*form, path);

        const auto requests = server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(testsupport::BodyOf(requests[0]), ExpectedBody(c.content));
        // Looks for a piece of the file's own name, since the full comparison above does not say
        // why a body is wrong.
        EXPECT_THAT(testsupport::BodyOf(requests[0]),
                    ::testing::Not(::testing::HasSubstr(c.absent)));
        EXPECT_EQ(dialogs.messages, (std::vector<Shown>{{app::ApplicationTitle(), c.answer}}));
    }
}

TEST_F(SendRoad, TheSameFileSentTwiceMakesTwoRequests) {
    const QString path = Write("twice.doc", "abc");
    const auto server = LoopbackServer::AtGatewayPort(Reply("ok"));
    DialogRecorder dialogs;
    const auto form = MakeForm(*server, dialogs.Dialogs());

    TypeAndSend(*form, path);
    // Presses the button again without touching Edit2. The second request must equal the first, so
    // an unchanged file is neither skipped nor sent from some altered state. "abc" is YWJj in
    // Base64.
    PressSend(*form);

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(testsupport::BodyOf(requests[0]), ExpectedBody("1%2Edoc%2CYWJj"));
    EXPECT_EQ(testsupport::BodyOf(requests[1]), testsupport::BodyOf(requests[0]));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(SendRoad, AFileThatCannotBeOpenedEndsInTheErrorBoxAndNothingIsSent) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.doc"));
    // The expected texts use strerror(), because the system's wording differs between platforms.
    const std::string noEntry = std::strerror(ENOENT);
    const std::string isDirectory = std::strerror(EISDIR);
    struct Case {
        QString typed;
        std::string text;
    };
    // An empty path stays empty between the quotes, while a bare name is shown as an absolute path
    // under the current directory. The folder exists, so it gives EISDIR and not ENOENT.
    const Case cases[] = {
        {"", "Cannot open file \"\". " + noEntry + "."},
        {dir_.filePath("missing.doc"), "Cannot open file \"" +
                                           dir_.filePath("missing.doc").toStdString() + "\". " +
                                           noEntry + "."},
        {"no such.doc", "Cannot open file \"" +
                            QDir::current().absoluteFilePath("no such.doc").toStdString() + "\". " +
                            noEntry + "."},
        {dir_.filePath("folder.doc"), "Cannot open file \"" +
                                          dir_.filePath("folder.doc").toStdString() + "\". " +
                                          isDirectory + "."},
    };
    // One server serves the four cases, so the check after the loop covers them together: none of
    // them may have sent a request.
    const auto server = LoopbackServer::AtGatewayPort(Reply("never"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        DialogRecorder dialogs;
        const auto form = MakeForm(*server, dialogs.Dialogs());
        TypeAndSend(*form, c.typed);
        EXPECT_EQ(dialogs.errors,
                  (std::vector<Shown>{{app::ApplicationTitle(), QString::fromStdString(c.text)}}));
        EXPECT_TRUE(dialogs.messages.empty());
        // The typed path is left in place after the error, so the user can correct it.
        EXPECT_EQ(form->Edit2->text(), c.typed);
    }
    EXPECT_TRUE(server->Requests().empty());
}

// A middle step that fails (here the password's digest, the first one taken
// from OpenSSL, as on a system whose OpenSSL offers no implementation): the
// error box with its message, no empty answer; nothing sent.
TEST_F(SendRoad, AFailedMiddleStepShowsItsMessageInTheErrorBox) {
    const QString path = Write("a.doc", "x");
    const auto server = LoopbackServer::AtGatewayPort(Reply("never"));
    DialogRecorder dialogs;
    const auto form = MakeForm(*server, dialogs.Dialogs());
    {
        // Only FIPS implementations may be fetched, and none is loaded.
        ASSERT_EQ(EVP_set_default_properties(nullptr, "fips=yes"), 1);
        // The setting applies to OpenSSL's default library context, which the send's worker
        // shares. The destructor lifts it at the end of the block, before the results are checked
        // and before other tests need a digest.
        struct Restore {
            ~Restore() { EVP_set_default_properties(nullptr, ""); }
        } restore;
        TypeAndSend(*form, path);
    }
    // The reason given by the failing step must come through in the box, in the form that
    // SendFailureUtf8 gives to errors of the kind Other.
    EXPECT_EQ(dialogs.errors,
              (std::vector<Shown>{{app::ApplicationTitle(),
                                   QtText(app::SendFailureUtf8(
                                       fax::SendError::Other,
                                       "Cannot compute the MD5 digest: OpenSSL refused"))}}));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(server->Requests().empty());
}

// The body is a well-formed answer, so only the status 500 makes this a failure. The text from the
// gateway is quoted inside the error and must not appear as a normal message.
TEST_F(SendRoad, AnAnswerInsideAnErrorStatusIsAFailureNotAnAnswer) {
    const QString path = Write("a.doc", "x");
    const auto server =
        LoopbackServer::AtGatewayPort(LoopbackServer::Answer(LoopbackServer::Response(
            500, "Internal Server Error", AnswerBody(kTempuriNs, "not this"))));
    DialogRecorder dialogs;
    const auto form = MakeForm(*server, dialogs.Dialogs());

    TypeAndSend(*form, path);

    // One request only: a failed status does not lead to another try.
    EXPECT_EQ(server->Requests().size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(
        dialogs.errors,
        (std::vector<Shown>{{app::ApplicationTitle(),
                             QtText(app::SendFailureUtf8(fax::SendError::HttpStatus,
                                                         "the gateway answered with HTTP status "
                                                         "500: \"not this\""))}}));
}

TEST_F(SendRoad, ReplyBytesAreShownAsUtf8WithReplacementCharacters) {
    const QString path = Write("a.doc", "x");
    // The literal is split after \xFF because a hex escape takes as many hex digits as follow, and
    // the e of "end" would become part of it. The last two bytes begin a three-byte UTF-8 sequence
    // that is cut short.
    const auto server =
        LoopbackServer::AtGatewayPort(Reply("ok\xFF"
                                            "end \xE4\xB8"));
    DialogRecorder dialogs;
    const auto form = MakeForm(*server, dialogs.Dialogs());

    TypeAndSend(*form, path);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Each byte of a broken sequence becomes U+FFFD; nothing after it is lost.
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("ok\uFFFDend \uFFFD\uFFFD"));
}

// Left to itself, QMessageBox guesses the format and would render tags like these as rich text.
// text() returns the same string either way, so the check of textFormat() is the one that shows
// the markup is not interpreted.
TEST_F(SendRoad, AReplyHoldingMarkupIsShownAsPlainTextInTheRealMessageBox) {
    const std::string markup = "<b>x</b><img src=\"http://127.0.0.1:1/a.png\"><a href=\"#\">y</a>";
    const QString path = Write("a.doc", "x");
    const auto server = LoopbackServer::AtGatewayPort(Reply(markup));
    const auto form = MakeForm(*server, app::DefaultDialogs());
    // Set directly, as typing is tested elsewhere and this test is about the box.
    form->Edit2->setText(path);

    // Must be in place before the press, since the real box blocks until its button is clicked.
    // The lambda does that last, after reading the properties while the box is still open.
    ModalCatcher catcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QString::fromStdString(markup));
        EXPECT_EQ(box->windowTitle(), app::ApplicationTitle());
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_TRUE(box->isModal());
        const QRect screen = box->screen()->availableGeometry();
        // Centring a window of odd size on the screen rounds, so the two centres may be up to two
        // pixels apart, counting x and y together.
        EXPECT_LE((box->frameGeometry().center() - screen.center()).manhattanLength(), 2);
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    // The box appears only when the worker has finished, which can be after the click has
    // returned, so the count is polled instead of read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.Caught() == 1; }, 20000));
    EXPECT_EQ(server->Requests().size(), 1u);
}

// Uses the default dialogs in place of the recorder, to check what the user sees when the file is
// missing.
TEST_F(SendRoad, TheRealErrorBoxHasTheErrorIconAndTheExactText) {
    const auto server = LoopbackServer::AtGatewayPort(Reply("never"));
    const auto form = MakeForm(*server, app::DefaultDialogs());
    const QString missing = dir_.filePath("gone.doc");
    form->Edit2->setText(missing);

    ModalCatcher catcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), app::ApplicationTitle());
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // strerror() returns text in the encoding of the system's locale, so it is converted with
        // fromLocal8Bit() before it is compared with the box's Unicode text.
        EXPECT_EQ(box->text(), "Cannot open file \"" + missing + "\". " +
                                   QString::fromLocal8Bit(std::strerror(ENOENT)) + ".");
        EXPECT_EQ(box->buttons().size(), 1);
        // Closes the box, so the form can finish the failed send and the wait below can end.
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.Caught() == 1; }, 20000));
    EXPECT_TRUE(server->Requests().empty());
}

}  // namespace
