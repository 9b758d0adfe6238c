// The window during a send: failures in the error box with their reason, one
// send at a time, the progress dialog, cancel, and closing mid-send. Every
// gateway is a real one on loopback, at the gateway's port 8060.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "HttpMessage.h"
#include "LoopbackServer.h"
#include "PacedGateway.h"
#include "SharedValues.h"
#include "app/AppTitle.h"
#include "app/ProgressDialog.h"
#include "app/Unit1.h"
#include "appcore/ProgressText.h"
#include "appcore/WindowText.h"
#include "fax/ReplyText.h"
#include "journal/Journal.h"

namespace {

using namespace std::chrono_literals;
using apptest::DialogRecorder;
using apptest::QtText;
using apptest::Shown;
using testsupport::Connection;
using testsupport::kAccountDigest;
using testsupport::kTempuriNs;
using testsupport::LoopbackServer;
using testsupport::PacedGateway;

// Wraps an answer text in the service's reply body and a plain HTTP 200, so the window reads it as
// it would a real reply. Tests that use it vary just the answer, such as "875" or "-1"; tests of
// broken replies build their response by hand instead.
std::string AnswerResponse(std::string_view answer) {
    return LoopbackServer::Response(200, "OK", fax::AnswerBody(kTempuriNs, answer));
}

// Each test gets its own fixture object, and so its own folder. The tests declare the gateway and
// the dialog recorder before the form: locals are destroyed in reverse order, so the form goes
// first, while what it talks to still exists. Keep that order when adding a test.
class SendWindow : public ::testing::Test {
  protected:
    // Holds the documents and the journals; the folder and its contents are removed with the
    // fixture.
    QTemporaryDir dir_;

    // Writes a file of exactly `size` bytes and returns its path. The name is the same on each
    // call and WriteOnly truncates, so a later call replaces the earlier document. QFile closes in
    // its destructor, so the bytes are flushed before a caller can send the path. The open is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    QString Document(std::size_t size) {
        const QString path = dir_.filePath("doc.doc");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(static_cast<qsizetype>(size), 'x'));
        return path;
    }

    // A gateway on loopback at the gateway's port 8060, where the window sends.
    static std::unique_ptr<LoopbackServer> Gateway(LoopbackServer::Handler handler,
                                                   bool readRequest = true) {
        return LoopbackServer::AtGatewayPort(std::move(handler), readRequest);
    }

    // The window, sending to `host`.
    static std::unique_ptr<app::TForm1> MakeForm(const std::string& host, app::Dialogs dialogs) {
        // Starts from the shared test settings and changes the host alone. A test that needs
        // another setting, such as the size limit or the duplicate window, has to build its form
        // itself, because the settings are handed over at construction.
        fax::ServiceSettings settings = apptest::TestSettings();
        settings.ServiceHost = host;
        auto form = std::make_unique<app::TForm1>(settings, std::move(dialogs));
        form->show();
        // Clicks and focus changes need a window that is really on screen, so the form is handed
        // out after it has been exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Works the window as a user would: path into the box, click on the send button. It does not
    // wait for the result, so a caller follows it with WaitForEnd, or first looks at the running
    // send.
    static void Send(app::TForm1& form, const QString& path) {
        form.Edit2->setText(path);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
    }

    // qWaitFor keeps processing events while it polls, so calls queued for the window's thread
    // still arrive. It gives up with false after 20 seconds. It also returns true at once when
    // nothing is running, so true alone does not prove that a send took place; the tests check
    // dialogs or request counts as well.
    static bool WaitForEnd(const app::TForm1& form) {
        return QTest::qWaitFor([&] { return !form.SendRunning(); }, 20000);
    }

    // Finds the dialog by its object name among the form's children, and gives null while there is
    // none. A hidden dialog is found too, so callers that care about visibility must ask for it.
    static app::ProgressDialog* Progress(const app::TForm1& form) {
        return form.findChild<app::ProgressDialog*>("SendProgress");
    }

    // The progress dialog once shown; null if it never showed.
    static app::ProgressDialog* WaitForProgress(const app::TForm1& form) {
        // Both conditions are needed, since the dialog may exist before it is visible. The child
        // is looked up anew on each poll, so no pointer is kept from a moment when there was none.
        const bool shown = QTest::qWaitFor(
            [&] { return Progress(form) != nullptr && Progress(form)->isVisible(); }, 10000);
        return shown ? Progress(form) : nullptr;
    }
};

TEST_F(SendWindow, AFailedSendShowsTheErrorBoxWithWhatHappenedAndTheReason) {
    // The page offers several texts: title, style, heading and body. The expected excerpt is the
    // title alone, so the box must pick that out and end with it.
    const std::string aspNetPage =
        "<!DOCTYPE html>\r\n<html><head><title>Upload size exceeds httpRuntime limit</title>"
        "<style>body {font-family:\"Verdana\";}</style></head>\r\n<body><span><H1>Server Error "
        "in '/' Application.<hr></H1><h2><i>Maximum request length exceeded.</i></h2></span>"
        "</body></html>";
    // Sends the request's own body back as the error page. The account data that the window sent
    // thus returns in the text from which the error excerpt is taken, which is what the masked
    // `pwd=***` in the table and the checks for the digest and "secret" are about.
    const auto echoBody = [](Connection& connection) {
        const std::string& request = connection.Request();
        connection.Send(
            LoopbackServer::Response(500, "Internal Server Error", testsupport::BodyOf(request)));
    };
    struct Case {
        const char* name;
        LoopbackServer::Handler gateway;  // empty: nothing listens
        fax::SendError kind;
        // The box's text is compared at both ends: it must begin with the sentence and this
        // reason, and end with the excerpt. What lies between is left open, for example the
        // system's own wording of a failed connection.
        std::string reason;  // the start of the technical reason
        const char* excerpt;
    };
    const Case cases[] = {
        {"refused", {}, fax::SendError::Connect, "cannot connect to ", ""},
        {"ASP.NET's error page",
         LoopbackServer::Answer(LoopbackServer::Response(500, "Internal Server Error", aspNetPage)),
         fax::SendError::HttpStatus, "the gateway answered with HTTP status 500",
         ": \"Upload size exceeds httpRuntime limit\""},
        {"the request echoed", echoBody, fax::SendError::HttpStatus,
         "the gateway answered with HTTP status 500",
         ": \"sn=ABC-DEF-123-12345&pwd=***&mobile=01234567890&content=1%2Edoc%2CeHh4"
         "&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber=\""},
        {"no answer line", LoopbackServer::Answer(LoopbackServer::Response(200, "OK", "one line")),
         fax::SendError::NoAnswer, "the gateway's reply holds no answer line", ": \"one line\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = Gateway(c.gateway);
        const std::string host = server->Address();
        // To get a refused connection, a server is started first for its address and then
        // destroyed, so nothing listens there any more. The host is a copied string taken before
        // the reset; asking the server afterwards would use a null pointer.
        if (!c.gateway) {
            server.reset();
        }
        DialogRecorder dialogs;
        const auto form = MakeForm(host, dialogs.Dialogs());
        Send(*form, Document(3));
        ASSERT_TRUE(WaitForEnd(*form));

        EXPECT_TRUE(dialogs.messages.empty());
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_EQ(dialogs.errors[0].caption, app::ApplicationTitle());
        const QString text = dialogs.errors[0].text;
        // The layout is the sentence for the error kind, an empty line, then the reason after its
        // label. For the ASP.NET page the reason starts with "the gateway answered with HTTP
        // status 500", and the quoted title follows it.
        const QString head = QtText(app::FailureSentenceUtf8(c.kind)) +
                             QStringLiteral("\n\n原因：") + QString::fromStdString(c.reason);
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.excerpt))) << text.toStdString();
        // Compared without regard to case, so the digest is found whether its letters appear in
        // upper or lower case.
        EXPECT_FALSE(text.contains(QString::fromStdString(kAccountDigest), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("secret")));
        if (c.kind == fax::SendError::Connect) {
            EXPECT_TRUE(text.contains(QString::fromStdString(host + ":8060: ")));
        }
    }
}

TEST_F(SendWindow, TheRealErrorBoxHasTheErrorIconTheTitleAndPlainText) {
    // The body carries markup on purpose. The expected text has "quota used up" without the tags,
    // and the box must also be in plain text format, so Qt does not interpret anything a gateway
    // sends as rich text.
    const auto server = Gateway(LoopbackServer::Answer(
        LoopbackServer::Response(500, "Internal Server Error", "<b>quota</b> used up")));
    const auto form = MakeForm(server->Address(), app::DefaultDialogs());
    // Set up before the send, because the box appears while WaitForEnd is processing events. The
    // handler clicks OK itself, as nobody else would dismiss the box. An ASSERT in here leaves the
    // lambda, not the test.
    apptest::ModalCatcher catcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), app::ApplicationTitle());
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(),
                  QtText(app::SendFailureUtf8(
                      fax::SendError::HttpStatus,
                      "the gateway answered with HTTP status 500: \"quota used up\"")));
        box->button(QMessageBox::Ok)->click();
    });
    Send(*form, Document(10));
    ASSERT_TRUE(WaitForEnd(*form));
    // The expectations in the handler run only if a box appears, so this count is what proves that
    // they ran.
    EXPECT_EQ(catcher.Caught(), 1);
}

TEST_F(SendWindow, AnAnswerIsShownAsItCameARefusalInTheErrorBoxWithItsText) {
    struct Case {
        const char* answer;
        const char* error;  // the error box's text; none for an answer shown as it came
    };
    // The table marks the border between answers and refusals. "875" and "0" are shown as they
    // came, and so is "-1x", which starts like a code but is not wholly a negative number. "-1"
    // and "-5" get an explanation of their own; "-42" stands for a code without one and gets the
    // general advice.
    const Case cases[] = {
        {"", nullptr},
        {"875", nullptr},
        {"0", nullptr},
        {"-1x", nullptr},
        {"-1",
         "传真网关拒绝了这份传真，传真没有发出。在演示网关中，应答代码 -1 "
         "表示账号序列号或密码不对；请在设置（按 Ctrl+逗号键，或在窗口空白处右击）中核对后再发送。"
         "\n\n网关的应答：-1"},
        {"-5",
         "传真网关拒绝了这份传真，传真没有发出。在演示网关中，应答代码 -5 "
         "表示网关无法读懂这次请求；请联系网关管理员。\n\n网关的应答：-5"},
        {"-42",
         "传真网关拒绝了这份传真，传真没有发出。应答代码 -42 "
         "的含义请查阅网关的接口说明，或询问网关管理员。\n\n网关的应答：-42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto server = Gateway(LoopbackServer::Answer(AnswerResponse(c.answer)));
        DialogRecorder dialogs;
        const auto form = MakeForm(server->Address(), dialogs.Dialogs());
        Send(*form, Document(3));
        ASSERT_TRUE(WaitForEnd(*form));
        const std::vector<Shown> asItCame{{app::ApplicationTitle(), c.answer}};
        const std::vector<Shown> refused{{app::ApplicationTitle(), QString::fromUtf8(c.error)}};
        // Exactly one of the two lists may hold an entry: a refusal must not appear as a message
        // too, nor an answer as an error. For a null error text `refused` is still built, but not
        // used.
        EXPECT_EQ(dialogs.messages, c.error == nullptr ? asItCame : std::vector<Shown>{});
        EXPECT_EQ(dialogs.errors, c.error == nullptr ? std::vector<Shown>{} : refused);
    }
}

TEST_F(SendWindow, EnterPressesTheFocusedButtonAndSendsFromThePathBoxOncePerPress) {
    // Counted in the gateway's handler and read by the test, hence atomic.
    std::atomic<int> requests{0};
    const auto server = Gateway([&requests](Connection& connection) {
        ++requests;
        connection.Send(AnswerResponse("875"));
    });
    DialogRecorder dialogs;
    const auto form = MakeForm(server->Address(), dialogs.Dialogs());
    form->Edit2->setText(Document(3));
    struct Press {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Press presses[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                             {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    int sent = 0;
    // Two keys on two controls make four sends, so `sent` runs from 1 to 4. Comparing the totals
    // after each press shows a press that sends twice as well as one that sends nothing.
    for (const Press& press : presses) {
        for (QWidget* control :
             {static_cast<QWidget*>(form->Button3), static_cast<QWidget*>(form->Edit2)}) {
            SCOPED_TRACE(press.name + (" on " + control->objectName().toStdString()));
            control->setFocus();
            QTest::keyClick(control, press.key, press.modifiers);
            ASSERT_TRUE(WaitForEnd(*form));
            ++sent;
            EXPECT_EQ(requests.load(), sent);
            EXPECT_EQ(dialogs.messages.size(), static_cast<std::size_t>(sent));
        }
        // On the choose-file button it opens the file dialog, and sends nothing.
        const std::size_t chosen = dialogs.filters.size();
        // The recorder's filter list grows by one for each file dialog opened. It is compared with
        // its size just before the press, since the first key has already added an entry when the
        // second key is tried.
        form->Button2->setFocus();
        QTest::keyClick(form->Button2, press.key, press.modifiers);
        EXPECT_EQ(dialogs.filters.size(), chosen + 1) << press.name;
        EXPECT_FALSE(form->SendRunning());
    }
    // A held key's repeats press nothing more.
    form->Button3->setFocus();
    // The last argument marks the event as an auto-repeat. It is built by hand and sent directly
    // because QTest::keyClick produces a fresh press and release, which would count as a new
    // press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(form->Button3, &repeat);
    EXPECT_FALSE(form->SendRunning());
    // Leaves time for a send that started late to reach the gateway; the count must still be the
    // four from the loop.
    QTest::qWait(200);
    EXPECT_EQ(requests.load(), sent);
}

TEST_F(SendWindow, ADocumentOverTheLimitIsRefusedInChinesePointingAtTheSetting) {
    DialogRecorder dialogs;
    fax::ServiceSettings settings = apptest::TestSettings();
    settings.MaxDocumentBytes = 1024 * 1024;
    app::TForm1 form(settings, dialogs.Dialogs());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // One byte over the limit: 1024 * 1024 is 1048576, and the document has 1048577 bytes. It is
    // the smallest document that must be refused. No gateway is started, as the refusal comes
    // before anything is sent.
    const QString path = Document(1024 * 1024 + 1);
    Send(form, path);
    ASSERT_TRUE(WaitForEnd(form));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.errors,
              (std::vector<Shown>{
                  {app::ApplicationTitle(),
                   QStringLiteral(
                       "文件“%1”太大，没有发送：它超过了设置中“最大文件大小”的 1 "
                       "MiB。请换一个较小的文件，或在设置（按 Ctrl+逗号键，或在窗口空白处右击）"
                       "的“高级”部分调高上限。")
                       .arg(path)}}));
}

TEST_F(SendWindow, TheAnswerBoxIsWideEnoughForItsCaption) {
    const auto box = app::MakeMessageBox(app::ApplicationTitle(), QStringLiteral("875"));
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // The text "875" is far narrower than the caption, so a box sized by its text alone would cut
    // the title. The 160 pixels are room beyond the caption's own width, measured in the box's
    // font.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(app::ApplicationTitle()) + 160);
    box->close();
}

TEST_F(SendWindow, AnAnswerWithoutBreaksWrapsInsideTheBox) {
    // The 300 letters offer no place to break a line; the single space comes after them. Ordinary
    // word wrap would therefore leave one very long line.
    const QString answer = QString(300, QLatin1Char('A')) + QStringLiteral(" 尾");
    const auto box = app::MakeMessageBox(app::ApplicationTitle(), answer);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // This is the object name Qt itself gives to the text label inside a QMessageBox.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // Wrapped over several lines inside the box, not cut at its edge; the
    // text read back is the answer itself.
    EXPECT_LE(label->geometry().right(), box->contentsRect().right());
    EXPECT_GE(label->height(), 4 * label->fontMetrics().lineSpacing());
    // Zero-width spaces (U+200B) may be put into the text as places to break. With them removed,
    // the answer must be unchanged. The removal works on a copy, because it alters the string it
    // is called on.
    EXPECT_EQ(QString(box->text()).remove(QChar(0x200B)), answer);
    box->close();
}

TEST_F(SendWindow, OneSendAtATimeWhateverIsPressed) {
    // The gateway takes 32 KiB and then pauses 5 ms. The 2 MiB document is at least 64 such
    // pieces, about 320 ms, so the send is still running while the clicks and keys below arrive.
    PacedGateway gateway(AnswerResponse("875"), 32 * 1024, 5ms);
    // With `false` the server leaves the request unread, so that the handler can take it in at its
    // own pace.
    const auto server = Gateway(gateway.Handler(), false);
    DialogRecorder dialogs;
    const auto form = MakeForm(server->Address(), dialogs.Dialogs());
    const QString path = Document(2 * 1024 * 1024);
    form->Edit2->setText(path);
    // Disabling a control takes its focus away. The button is given the focus here so that the end
    // of the test can tell whether it gets it back.
    form->Button3->setFocus();

    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_TRUE(form->SendRunning());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Edit2->isEnabled());
    QTest::mouseDClick(form->Button3, Qt::LeftButton);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QTest::keyClick(form->Button3, Qt::Key_Space);
    QTest::keyClick(form.get(), Qt::Key_Return);
    // A direct call goes past the disabled button, so the handler itself has to refuse a second
    // send.
    form->Button3Click();  // even a direct call while one runs
    ASSERT_TRUE(WaitForEnd(*form));

    EXPECT_EQ(gateway.connections.load(), 1);
    EXPECT_EQ(dialogs.messages, (std::vector<Shown>{{app::ApplicationTitle(), "875"}}));
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->Edit2->isEnabled());
    EXPECT_EQ(form->Edit2->text(), path);
    EXPECT_EQ(form->focusWidget(), form->Button3);
}

TEST_F(SendWindow, TheProgressDialogShowsBytesAndCancelStopsTheUploadUnfinished) {
    PacedGateway gateway(AnswerResponse("875"), 32 * 1024, 5ms);  // at most about 6 MB/s
    const auto server = Gateway(gateway.Handler(), false);
    DialogRecorder dialogs;
    const auto form = MakeForm(server->Address(), dialogs.Dialogs());

    // 16 MiB at this pace is 512 pieces of 5 ms, more than two and a half seconds. That outlasts
    // the half second before the dialog appears and leaves time to cancel halfway.
    Send(*form, Document(16 * 1024 * 1024));
    EXPECT_EQ(Progress(*form), nullptr);  // not before half a second
    app::ProgressDialog* dialog = WaitForProgress(*form);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), app::ApplicationTitle());
    EXPECT_EQ(dialog->StatusLabel()->text(), QtText(app::SendingUtf8()));
    // Waits until the upload is well under way, so the percentage has left 0 but is far from 100
    // when it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.received.load() > 1024 * 1024; }, 10000));
    QTest::qWait(100);  // a progress update or two
    const QString shown = dialog->DetailLabel()->text();
    EXPECT_THAT(shown.toStdString(),
                ::testing::MatchesRegex("已发送 [0-9,]+ / [0-9,]+ 字节（[0-9]+%）"));
    // The total shown is the length of the request's body as the gateway received it in the
    // header, not the size of the file, with digits grouped as in the Chinese locale.
    EXPECT_TRUE(shown.contains(QLocale(QLocale::Chinese, QLocale::China)
                                   .toString(static_cast<qulonglong>(gateway.contentLength))));
    EXPECT_GT(dialog->Bar()->value(), 0);
    EXPECT_LT(dialog->Bar()->value(), 100);
    EXPECT_TRUE(dialog->CancelOffered());
    EXPECT_TRUE(dialog->CancelButton()->isVisible());

    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(WaitForEnd(*form));
    // The form can be finished before the gateway notices the broken connection, so this is waited
    // for separately. Fewer bytes received than announced then shows that the upload really
    // stopped, and was not merely hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.closedEarly.load(); }, 5000));
    EXPECT_LT(gateway.received.load(), gateway.contentLength.load());
    EXPECT_EQ(dialogs.messages,
              (std::vector<Shown>{{app::ApplicationTitle(), QtText(app::NotSentUtf8())}}));
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_FALSE(Progress(*form) != nullptr && Progress(*form)->isVisible());
}

TEST_F(SendWindow, OnceTheBodyIsSentCancelIsNoLongerOffered) {
    // The upload goes through without pauses, but the answer is held back. The send therefore
    // stays open long enough for the dialog to appear, although 512 KiB alone would be gone too
    // quickly.
    PacedGateway gateway(AnswerResponse("875"), 1024 * 1024, 0ms,
                         false);  // takes it all, answers when released
    const auto server = Gateway(gateway.Handler(), false);
    DialogRecorder dialogs;
    const auto form = MakeForm(server->Address(), dialogs.Dialogs());

    Send(*form, Document(512 * 1024));
    app::ProgressDialog* dialog = WaitForProgress(*form);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->CancelOffered(); }, 10000));
    EXPECT_EQ(dialog->StatusLabel()->text(), QtText(app::WaitingForAnswerUtf8()));
    EXPECT_FALSE(dialog->CancelButton()->isVisible());
    bool explained = false;
    // The explanation is looked for by its text among all labels, and only a visible one counts; a
    // label that exists but stays hidden does not satisfy the test.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        explained = explained ||
                    (label->isVisible() && label->text() == QtText(app::NoCancelAfterUploadUtf8()));
    }
    EXPECT_TRUE(explained);
    EXPECT_EQ(dialog->Bar()->value(), 100);

    QTest::keyClick(dialog, Qt::Key_Escape);  // asks nothing now
    QTest::qWait(200);
    EXPECT_TRUE(form->SendRunning());
    EXPECT_TRUE(dialog->isVisible());

    // Must come before WaitForEnd: without the release no answer is sent, and the wait would run
    // into its time limit.
    gateway.Release();
    ASSERT_TRUE(WaitForEnd(*form));
    EXPECT_EQ(dialogs.messages, (std::vector<Shown>{{app::ApplicationTitle(), "875"}}));
    EXPECT_EQ(gateway.received.load(), gateway.contentLength.load());
}

TEST_F(SendWindow, ClosingDuringTheUploadCancelsItAndCloses) {
    PacedGateway gateway(AnswerResponse("875"), 32 * 1024, 5ms);
    const auto server = Gateway(gateway.Handler(), false);
    DialogRecorder dialogs;
    const auto form = MakeForm(server->Address(), dialogs.Dialogs());

    Send(*form, Document(16 * 1024 * 1024));
    // Makes sure the upload has begun, so that closing meets a send in progress and not one still
    // being prepared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.received.load() > 256 * 1024; }, 10000));
    EXPECT_FALSE(form->close());  // stays until the upload has stopped
    ASSERT_TRUE(WaitForEnd(*form));
    // Nobody calls close() a second time: the window must remember the first request and close by
    // itself. That may happen a little after the send has ended, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.closedEarly.load(); }, 5000));
    EXPECT_LT(gateway.received.load(), gateway.contentLength.load());
    EXPECT_TRUE(dialogs.messages.empty());  // the user closed it: nothing to tell
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(SendWindow, ClosingOnceTheBodyIsSentWaitsForTheAnswerShowsItAndCloses) {
    PacedGateway gateway(AnswerResponse("875"), 1024 * 1024, 0ms, false);
    const auto server = Gateway(gateway.Handler(), false);
    DialogRecorder dialogs;
    const auto form = MakeForm(server->Address(), dialogs.Dialogs());

    Send(*form, Document(512 * 1024));
    app::ProgressDialog* dialog = WaitForProgress(*form);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->CancelOffered(); }, 10000));
    // Here closing cannot call the send back, as the gateway already has the whole body. The
    // window stays until the answer is in and shows it before it goes, unlike a close during the
    // upload, which ends without a message.
    EXPECT_FALSE(form->close());
    QTest::qWait(200);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->SendRunning());

    gateway.Release();
    ASSERT_TRUE(WaitForEnd(*form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    EXPECT_EQ(dialogs.messages, (std::vector<Shown>{{app::ApplicationTitle(), "875"}}));
}

TEST_F(SendWindow, DestroyingTheWindowMidUploadStopsTheSendAndReturns) {
    PacedGateway gateway(AnswerResponse("875"), 32 * 1024, 5ms);
    const auto server = Gateway(gateway.Handler(), false);
    DialogRecorder dialogs;
    auto form = MakeForm(server->Address(), dialogs.Dialogs());

    Send(*form, Document(16 * 1024 * 1024));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.received.load() > 256 * 1024; }, 10000));
    form.reset();  // as at the end of the program: joins the worker
    // The gateway outlives the form here and can report that its connection was cut before the
    // body was complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.closedEarly.load(); }, 5000));
    EXPECT_LT(gateway.received.load(), gateway.contentLength.load());
    QTest::qWait(50);  // a report still queued must not reach the dead window
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());
}

// The window's sends are journalled. A document sent again within the
// guard's window, or a journal that cannot be used, is asked about in a real
// box whose default button is No: pressing it sends nothing.
TEST_F(SendWindow, ADuplicateOrAnUnusableJournalIsAskedWithNoAsTheDefault) {
    struct Case {
        const char* name;
        int hours;
        // A folder is created at the journal's path, so no database file can be opened there.
        bool journalIsFolder;
        const char* asked;  // a piece of the question; none when none is asked
    };
    const Case cases[] = {
        {"duplicate", 24, false, "编号 875"},
        {"guard off", 0, false, nullptr},
        {"journal unusable", 24, true, "要不记录就发送这份传真吗？"},
    };
    // The environment belongs to the whole process, so the value is kept here and put back after
    // the last case.
    const QByteArray journalBefore = qgetenv("FAX_JOURNAL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a journal of its own; otherwise the accepted send of one case would count
        // as a duplicate in the next.
        const QString journalPath = dir_.filePath(QString::fromUtf8(c.name) + ".sqlite3");
        if (c.journalIsFolder) {
            ASSERT_TRUE(QDir().mkpath(journalPath));
        }
        qputenv("FAX_JOURNAL", journalPath.toUtf8());
        PacedGateway gateway(AnswerResponse("875"), 64 * 1024, 0ms);
        const auto server = Gateway(gateway.Handler(), false);
        DialogRecorder dialogs;
        fax::ServiceSettings settings = apptest::TestSettings();
        settings.ServiceHost = server->Address();
        settings.DuplicateWindowHours = c.hours;
        app::TForm1 form(settings, dialogs.Dialogs());
        form.show();
        const QString document = Document(100);
        // The first send puts the document into the journal, so that the second can be a
        // duplicate. With an unusable journal even a first send raises the question, and no
        // catcher is there yet to answer it, so that case starts with the send below.
        if (!c.journalIsFolder) {
            Send(form, document);  // the first send asks nothing
            ASSERT_TRUE(WaitForEnd(form));
            ASSERT_EQ(gateway.connections.load(), 1);
        }
        // 1 after a first send, 0 when the journal is unusable. The checks below compare with
        // this, so they hold for both.
        const int before = gateway.connections.load();
        QString question;
        bool noIsDefault = false;
        apptest::ModalCatcher catcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            question = box->text();
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            // Clicks whatever the default is, as Enter would. If the default were Yes, the fax
            // would go out and the connection count below would show it.
            box->defaultButton()->click();
        });
        Send(form, document);
        ASSERT_TRUE(WaitForEnd(form));
        QTest::qWait(50);  // a box would come from a queued call
        if (c.asked == nullptr) {
            EXPECT_EQ(catcher.Caught(), 0);
            EXPECT_EQ(gateway.connections.load(), before + 1);
        } else {
            ASSERT_EQ(catcher.Caught(), 1);
            EXPECT_TRUE(question.contains(QString::fromUtf8(c.asked))) << question.toStdString();
            EXPECT_TRUE(noIsDefault);
            EXPECT_EQ(gateway.connections.load(), before);  // nothing sent
        }
        if (!c.journalIsFolder) {
            auto store = journal::Journal::Open(journalPath.toStdString());
            ASSERT_TRUE(store);
            const auto rows = store->List({});
            ASSERT_TRUE(rows);
            // With the guard off both sends are recorded, which makes two rows. A duplicate that
            // was declined leaves just the row of the first send, and that row still holds its
            // accepted outcome and job number.
            EXPECT_EQ(rows->size(), c.asked == nullptr ? 2U : 1U);
            EXPECT_EQ(rows->front().end.outcome, journal::Outcome::Accepted);
            EXPECT_EQ(rows->front().end.jobId, "875");
        }
    }
    qputenv("FAX_JOURNAL", journalBefore);
}

}  // namespace
