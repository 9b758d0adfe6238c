// One document to several numbers from the window, and the 通讯录 window:
// real widgets, a real gateway on loopback at port 8060, the journal and the
// phone book as real files in a temporary folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "AppTestSupport.h"
#include "LoopbackServer.h"
#include "NumberGateway.h"
#include "PacedGateway.h"
#include "ScopedEnv.h"
#include "app/BatchWindow.h"
#include "app/ContactTable.h"
#include "app/JournalWindow.h"
#include "app/PhoneBookWindow.h"
#include "app/ProgressDialog.h"
#include "app/RecipientsDialog.h"
#include "app/Unit1.h"
#include "appcore/BatchSession.h"
#include "fax/ReplyText.h"
#include "journal/Journal.h"

namespace {

using apptest::DialogRecorder;
using apptest::ModalCatcher;
using testsupport::Connection;
using testsupport::LoopbackServer;
using testsupport::ScopedEnv;

// Answers the balance with 12.50 and each fax by its number (NumberGateway).
void BalanceAndFaxes(Connection& connection) {
    // The trailing space ends the path in the request line, so a longer path that merely begins
    // with "balance" falls through to the fax answers.
    if (connection.Request().starts_with("POST /webservice.asmx/balance ")) {
        connection.Send(
            LoopbackServer::Response(200, "OK", fax::AnswerBody("http://tempuri.org/", "12.50")));
        return;
    }
    testsupport::AnswerByNumber(connection);
}

// Googletest builds a new fixture object for each test, so each one starts with its own empty
// folder and no journal or phone book left by another test.
class BatchWindow : public ::testing::Test {
  protected:
    // Must stay the first member: members are initialised in declaration order, and both paths
    // below are built from this folder. On destruction the order is reversed, so the two variables
    // go before the folder does.
    QTemporaryDir dir_;
    ScopedEnv journalPath_{"FAX_JOURNAL", dir_.filePath("journal.sqlite3").toStdString()};
    ScopedEnv bookPath_{"FAX_PHONEBOOK", dir_.filePath("phonebook.sqlite3").toStdString()};

    // Takes the host from the running gateway and leaves the rest of TestSettings as it is. No
    // port is set here, which is why the tests that use it start their gateway with AtGatewayPort.
    static fax::ServiceSettings SettingsAt(const std::string& host) {
        fax::ServiceSettings settings = apptest::TestSettings();
        settings.ServiceHost = host;
        return settings;
    }
    // False when the window is not exposed in Qt's default time, so callers assert on it before
    // they send keys or clicks.
    static bool Shown(QWidget& window) {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Writes a small report.doc and returns its path; the resend question quotes that file name.
    // The check on open is an EXPECT because a fatal ASSERT can only be used in a function
    // returning void.
    QString Document() {
        const QString path = dir_.filePath("report.doc");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a page of text");
        return path;
    }
};

// Follows one batch from typing to journal: the dialog's checks, the three different answers of
// the gateway, the summary box and the stored rows must all tell the same story.
TEST_F(BatchWindow, ThreeNumbersFromTheRecipientsDialogSummaryAndJournalAgree) {
    const auto gateway = LoopbackServer::AtGatewayPort(&BalanceAndFaxes);
    DialogRecorder recorder;
    const fax::ServiceSettings settings = SettingsAt(gateway->Address());
    app::TForm1 form(settings, recorder.Dialogs());
    ASSERT_TRUE(Shown(form));
    form.Edit2->setText(Document());

    QString countShown;
    QString balanceShown;
    // Has to exist before the key press that opens the dialog. That call does not return until the
    // dialog has closed, so only the catcher's timer, running in the dialog's own event loop, can
    // work the widgets.
    ModalCatcher catcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<app::RecipientsDialog*>(modal);
        // A fatal assertion here leaves the lambda, not the test. The catcher then rejects the
        // open dialog, so the key press below still returns and the test does not hang.
        ASSERT_NE(dialog, nullptr);
        // Separators people type are dropped; the number that was bad is shown.
        QTest::keyClicks(dialog->Typed, "01011111111");
        // Return ends the first number. The hyphen and the space in the next text stay inside one
        // number, 02022222222, while the comma begins another, so "03x" is reported as the third.
        QTest::keyClick(dialog->Typed, Qt::Key_Return);
        QTest::keyClicks(dialog->Typed, "020-2222 2222, 03x");
        EXPECT_TRUE(dialog->Problems->text().startsWith(QStringLiteral("第 3 个号码“03x”")))
            << dialog->Problems->text().toStdString();
        EXPECT_FALSE(dialog->SendButton->isEnabled());
        // Removes just the x. The field then holds "03" and the next keys make it "03(0)33333333",
        // which is read as 03033333333 once the brackets are dropped.
        QTest::keyClick(dialog->Typed, Qt::Key_Backspace);
        QTest::keyClicks(dialog->Typed, "(0)33333333");
        // The balance comes over the network, so the button is not enabled at once. Both labels
        // are copied after this wait and before the click that ends the dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->SendButton->isEnabled(); }, 10000));
        countShown = dialog->Count->text();
        balanceShown = dialog->Balance->text();
        QTest::mouseClick(dialog->SendButton, Qt::LeftButton);
    });
    QTest::keyClick(form.Edit2, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(catcher.Caught(), 1);
    EXPECT_EQ(countShown, QStringLiteral("共 3 个号码"));
    EXPECT_EQ(balanceShown, QStringLiteral("账户余额：12.50"));
    // Closing the dialog only starts the batch. The wait keeps the event loop running, which the
    // sending needs in order to report its progress and end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Batch()->Running(); }, 20000));
    EXPECT_TRUE(form.Button3->isEnabled());

    // One box: the counts, and the two that did not get through.
    ASSERT_EQ(recorder.errors.size(), 1U);
    EXPECT_TRUE(recorder.messages.empty());
    // With at least one number not accepted, the summary arrives through showError and not
    // showMessage. The four counts add up to the batch: 1 + 1 + 1 + 0 = 3.
    const std::string summary = recorder.errors[0].text.toStdString();
    EXPECT_NE(summary.find("共发往 3 个号码：网关接受 1 个，拒绝 1 个，失败 1 个，未发送 0 个"),
              std::string::npos)
        << summary;
    // The leading newline pins the number to the start of a line of its own, so a mention
    // elsewhere in the text would not pass.
    EXPECT_NE(summary.find("\n02022222222：传真网关拒绝了这份传真"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n03033333333：传真网关报告了错误"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("01011111111"), std::string::npos) << summary;

    // The journal has the same three, under the batch's one id.
    auto journal = journal::Journal::Open(dir_.filePath("journal.sqlite3").toStdString());
    ASSERT_TRUE(journal);
    auto rows = journal->List({}).value();
    ASSERT_EQ(rows.size(), 3U);
    // Sorting by id puts the rows in the order they were recorded, which the index-by-index
    // comparison with the expected table relies on. The size check above keeps that index in
    // range.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    const std::string batchId = form.Batch()->Session()->LastBatchId();
    EXPECT_FALSE(batchId.empty());
    const struct {
        const char* number;
        journal::Outcome outcome;
    } expected[] = {{"01011111111", journal::Outcome::Accepted},
                    {"02022222222", journal::Outcome::Refused},
                    {"03033333333", journal::Outcome::Failed}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].number);
        EXPECT_EQ(rows[i].intent.destination, expected[i].number);
        EXPECT_EQ(rows[i].intent.batchId, batchId);
        EXPECT_EQ(rows[i].end.outcome, expected[i].outcome);
    }
    // The job id the gateway gave is stored with the row: here a 9 followed by the number
    // 01011111111.
    EXPECT_EQ(rows[0].end.jobId, "901011111111");
    // The balance, then one request per number.
    EXPECT_EQ(gateway->Requests().size(), 4U);
}

// 仅重发失败的 in the 传真记录 window: off while nothing of a batch is chosen
// and while a batch runs; a batch with nothing failed is told so; else the
// balance is read, asked about, and only the refused and the failed number
// go out, as a new batch.
TEST_F(BatchWindow, TheJournalResendsOnlyTheRefusedAndFailedOfABatch) {
    const auto gateway = LoopbackServer::AtGatewayPort(&BalanceAndFaxes);
    DialogRecorder recorder;
    const fax::ServiceSettings settings = SettingsAt(gateway->Address());
    app::TForm1 form(settings, recorder.Dialogs());
    ASSERT_TRUE(Shown(form));
    const std::string path = Document().toStdString();
    // Started directly on the batch, without the recipients dialog, because this test is about
    // what the journal window does afterwards.
    ASSERT_TRUE(
        form.Batch()->Start(settings, {path, path, {"01011111111", "02022222222", "03033333333"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Batch()->Running(); }, 20000));
    const std::string firstBatch = form.Batch()->Session()->LastBatchId();

    form.OpenJournal();
    auto* window = qobject_cast<app::JournalWindow*>(form.JournalShown());
    ASSERT_NE(window, nullptr);
    // The window synchronises after opening; its rows and buttons are checked only once that has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Syncing(); }, 20000));
    EXPECT_FALSE(window->ResendFailedButton->isEnabled());  // no row chosen
    window->Table->selectRow(0);
    EXPECT_TRUE(window->ResendFailedButton->isEnabled());

    // A batch of one that got through: off while it runs, and nothing to resend.
    ASSERT_TRUE(form.Batch()->Start(settings, {path, path, {"04044444444"}}));
    // The test runs no event loop between Start and this check, so the button has to go off as
    // part of starting, not on some later event.
    EXPECT_FALSE(window->ResendFailedButton->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Batch()->Running(); }, 20000));
    EXPECT_TRUE(window->ResendFailedButton->isEnabled());
    // The open window is reloaded to pick up the new row. The newest row comes first, so row 0
    // should be the batch just sent, and the assertion below confirms it before the click.
    window->Reload();
    window->Table->selectRow(0);
    ASSERT_EQ(window->Rows().Rows().front().intent.destination, "04044444444");
    // The baseline for two later checks: nothing is requested when there is nothing to resend, and
    // exactly three requests follow when there is.
    const std::size_t before = gateway->Requests().size();
    {
        QString told;
        ModalCatcher ok([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            told = box->text();
            box->accept();
        });
        QTest::mouseClick(window->ResendFailedButton, Qt::LeftButton);
        ASSERT_EQ(ok.Caught(), 1);
        EXPECT_EQ(told, QStringLiteral("这一批中没有被拒绝或发送失败的号码，不需要重发。"));
    }
    EXPECT_EQ(gateway->Requests().size(), before);

    // The first batch's accepted row: its refused and failed numbers go again.
    const auto& rows = window->Rows().Rows();
    const auto accepted = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.intent.destination == "01011111111";
    });
    ASSERT_NE(accepted, rows.end());
    // The position in the row list serves as the table row, as both have the same order. Choosing
    // the accepted row shows that any row stands for its whole batch: this number itself must not
    // be sent again.
    window->Table->selectRow(static_cast<int>(accepted - rows.begin()));
    QString question;
    ModalCatcher yes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        // Clicks the real button because accept() would end the box with QDialog::Accepted, which
        // is not the value of QMessageBox::Yes.
        box->button(QMessageBox::Yes)->click();
    });
    // Drops the summary of the first batch, so that the single error expected below can only be
    // the one from the resend.
    recorder.errors.clear();
    QTest::mouseClick(window->ResendFailedButton, Qt::LeftButton);
    // The click returns while the balance is still being read, and the button is already off, so a
    // second click cannot start another resend. The question opens later, from the event loop.
    EXPECT_TRUE(window->ReadingBalance());
    EXPECT_FALSE(window->ResendFailedButton->isEnabled());
    // Both conditions are needed. No batch is running until the question has been answered, so
    // waiting on Running() alone would succeed at once.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return yes.Caught() == 1 && !form.Batch()->Running(); }, 20000));
    EXPECT_EQ(question, QStringLiteral("“report.doc”将重发给这一批中没有发成的 2 个号码："
                                       "02022222222、03033333333。\n\n账户余额：12.50。"
                                       "\n\n现在发送吗？"));
    const std::vector<std::string> requests = gateway->Requests();
    // One balance request and then two faxes, in the order the numbers had in the first batch.
    ASSERT_EQ(requests.size(), before + 3);
    EXPECT_TRUE(requests[before].starts_with("POST /webservice.asmx/balance "));
    EXPECT_EQ(testsupport::MobileOf(requests[before + 1]), "02022222222");
    EXPECT_EQ(testsupport::MobileOf(requests[before + 2]), "03033333333");
    ASSERT_EQ(recorder.errors.size(), 1U);
    EXPECT_TRUE(recorder.errors[0].text.startsWith(QStringLiteral(
        "这份文件共发往 2 个号码：网关接受 0 个，拒绝 1 个，失败 1 个，未发送 0 个。")))
        << recorder.errors[0].text.toStdString();

    window->Reload();
    const auto& now = window->Rows().Rows();
    // Resending adds rows and keeps the old ones: 3 from the first batch, 1 from the second and 2
    // from the resend.
    ASSERT_EQ(now.size(), 6U);
    const std::string resent = form.Batch()->Session()->LastBatchId();
    EXPECT_NE(resent, firstBatch);
    EXPECT_EQ(now[0].intent.destination, "03033333333");
    EXPECT_EQ(now[1].intent.destination, "02022222222");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(now[i].intent.batchId, resent);
        EXPECT_EQ(now[i].intent.documentPath, path);
    }
    EXPECT_EQ(now[0].end.outcome, journal::Outcome::Failed);
    EXPECT_EQ(now[1].end.outcome, journal::Outcome::Refused);
}

// Checks that cancelling ends the whole batch and not just the number being sent, and that the
// cancelled number is counted as unsent.
TEST_F(BatchWindow, CancelInTheProgressDialogStopsTheCurrentSendAndTheRest) {
    using namespace std::chrono_literals;
    // Declared before the server that uses its handler, so it is destroyed after it and the
    // handler's counters stay valid while connections are served.
    testsupport::PacedGateway paced(
        LoopbackServer::Response(200, "OK", fax::AnswerBody("http://tempuri.org/", "9")), 32 * 1024,
        5ms);
    const auto gateway = LoopbackServer::AtGatewayPort(paced.Handler(), false);
    DialogRecorder recorder;
    const fax::ServiceSettings settings = SettingsAt(gateway->Address());
    app::TForm1 form(settings, recorder.Dialogs());
    ASSERT_TRUE(Shown(form));
    const QString path = dir_.filePath("large.doc");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 8 MiB, or 256 times the 32 KiB given to the gateway above. The first send must still be
        // under way when Cancel is clicked; a document of a few bytes could be finished by then.
        file.write(QByteArray(8 * 1024 * 1024, 'x'));
    }
    ASSERT_TRUE(form.Batch()->Start(
        settings,
        {path.toStdString(), path.toStdString(), {"01011111111", "01022222222", "01033333333"}}));
    EXPECT_FALSE(form.Button3->isEnabled());

    // Waits for the dialog and for received bytes, so that the cancel meets a transfer in
    // progress. It is fatal on failure because the next lines use the Progress() pointer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.Batch()->Progress() != nullptr && paced.received.load() > 0; }, 10000));
    EXPECT_TRUE(form.Batch()->Progress()->StatusLabel()->text().startsWith(
        QStringLiteral("第 1 个，共 3 个：01011111111。")))
        << form.Batch()->Progress()->StatusLabel()->text().toStdString();
    QTest::mouseClick(form.Batch()->Progress()->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Batch()->Running(); }, 20000));

    EXPECT_EQ(paced.connections.load(), 1);  // the rest never went out
    EXPECT_TRUE(form.Button3->isEnabled());
    ASSERT_EQ(recorder.errors.size(), 1U);
    // The number cut off in mid-send is neither refused nor failed: 0 + 0 + 0 + 3 covers all
    // three.
    EXPECT_NE(recorder.errors[0].text.toStdString().find(
                  "网关接受 0 个，拒绝 0 个，失败 0 个，未发送 3 个"),
              std::string::npos)
        << recorder.errors[0].text.toStdString();
}

// When the balance cannot be read, sending is still possible but needs a confirmation. No leaves
// the dialog open for another try, and Yes accepts it.
TEST_F(BatchWindow, AnUnreadableBalanceSendsOnlyOnTheUsersWord) {
    fax::ServiceSettings settings = apptest::TestSettings();
    // Nothing listens on this port, so the balance request fails without a gateway having to be
    // set up.
    fax::Endpoint nobody{"127.0.0.1", testsupport::UnusedLoopbackPort()};
    app::RecipientsDialog dialog(settings, Document(), nullptr, nobody);
    dialog.show();
    QTest::keyClicks(dialog.Typed, "01011111111");
    // The button comes on even though the balance failed. The failure text is read straight after
    // this wait, so it has to be in place by the time the button is enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.SendButton->isEnabled(); }, 20000));
    EXPECT_TRUE(dialog.Balance->text().startsWith(QStringLiteral("无法读取账户余额（")))
        << dialog.Balance->text().toStdString();

    QString asked;
    {
        ModalCatcher no([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        QTest::mouseClick(dialog.SendButton, Qt::LeftButton);
        ASSERT_EQ(no.Caught(), 1);
    }
    EXPECT_TRUE(asked.endsWith(QStringLiteral("仍要发送吗？"))) << asked.toStdString();
    // Visibility is the telling check here: result() is 0, the value of Rejected, for a dialog
    // that has not finished as well as for one that was rejected.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    ModalCatcher yes([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(dialog.SendButton, Qt::LeftButton);
    ASSERT_EQ(yes.Caught(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Numbers(), std::vector<std::string>{"01011111111"});
}

TEST_F(BatchWindow, ThePhoneBookAddsSearchesAndImportsOnlyWhenTheUserAgrees) {
    app::PhoneBookWindow window(dir_.filePath("phonebook.sqlite3").toStdString(), nullptr);
    window.show();
    // Contacts() is non-null only if the book could be opened. The file did not exist before, so
    // opening has to create an empty one.
    ASSERT_NE(window.Contacts(), nullptr);
    EXPECT_EQ(window.Contacts()->rowCount(), 0);

    // Added through the editor: a bad number is refused at its place first.
    QString refused;
    ModalCatcher editor([&](QWidget* modal) {
        auto* dialog = qobject_cast<app::ContactEditor*>(modal);
        ASSERT_NE(dialog, nullptr);
        apptest::Type(dialog->Name, QStringLiteral("上海分公司"));
        // Positions are counted in the text as typed, hyphen included: in "021-6x" the x is
        // character 6. Saving then leaves the editor open with the problem shown, so the same
        // dialog can be corrected and saved below.
        QTest::keyClicks(dialog->Number, "021-6x");
        QTest::mouseClick(dialog->Save, Qt::LeftButton);
        refused = dialog->Problem->text();
        // Replaces the whole field, bad text included. The number is stored without its
        // separators, as 02160001234, which is what the import later matches on.
        dialog->Number->setText(QStringLiteral("021-6000 1234"));
        apptest::Type(dialog->Groups, QStringLiteral("分公司"));
        QTest::mouseClick(dialog->Save, Qt::LeftButton);
    });
    QTest::mouseClick(window.AddButton, Qt::LeftButton);
    ASSERT_EQ(editor.Caught(), 1);
    EXPECT_TRUE(refused.contains(QStringLiteral("第 6 个字符“x”不能用在号码中")))
        << refused.toStdString();
    ASSERT_EQ(window.Contacts()->rowCount(), 1);
    EXPECT_EQ(window.Contacts()->ContactAt(0)->number, "02160001234");
    EXPECT_EQ(window.Contacts()->ContactAt(0)->groups, std::vector<std::string>{"分公司"});

    // An import: the bad row is named and nothing comes in on No.
    const QString csv = dir_.filePath("contacts.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "姓名,传真号码,单位\r\n北京办事处,010-8888 0001,总部\r\n坏行,01x,\r\n"
            "上海分公司,02160001234,华东\r\n");
    }
    QString question;
    // Builds a catcher's handler for the given button. The button is captured by value because the
    // handler outlives this call, while the question is captured by reference so that the test can
    // read the text afterwards.
    auto answer = [&](QMessageBox::StandardButton button) {
        return [&question, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            question = box->text();
            box->button(button)->click();
        };
    };
    {
        ModalCatcher no(answer(QMessageBox::No));
        EXPECT_FALSE(window.Import(csv));
        ASSERT_EQ(no.Caught(), 1);
    }
    // Of the three data rows, Beijing is new, Shanghai has the number added through the editor,
    // and the bad one is left out of the count of 2.
    EXPECT_TRUE(question.contains(
        QStringLiteral("中有 2 位联系人可以导入：1 位是新的，1 位的号码已在通讯录中")))
        << question.toStdString();
    EXPECT_TRUE(
        question.contains(QStringLiteral("第 3 行：传真号码“01x”的第 3 个字符“x”不能用在号码中")))
        << question.toStdString();
    EXPECT_EQ(window.Contacts()->rowCount(), 1);
    {
        ModalCatcher yes(answer(QMessageBox::Yes));
        // The same file again: the refusal above left the book unchanged, so the counts start from
        // the same single contact.
        EXPECT_TRUE(window.Import(csv));
        ASSERT_EQ(yes.Caught(), 1);
    }
    // Shanghai counts as merged, not as already present, because the row brings a unit, 华东, that
    // the stored contact did not have.
    EXPECT_EQ(
        window.Status->text(),
        QStringLiteral(
            "已导入：新增 1 位，合并 1 位，0 位已在通讯录中且无需更改。跳过了 1 行有问题的内容。"));
    EXPECT_EQ(window.Contacts()->rowCount(), 2);

    // Searching by a number typed with separators, then by a name.
    QTest::keyClicks(window.Search, "010-8888");
    ASSERT_EQ(window.Contacts()->rowCount(), 1);
    EXPECT_EQ(window.Contacts()->ContactAt(0)->name, "北京办事处");
    window.Search->clear();
    apptest::Type(window.Search, QStringLiteral("上海"));
    ASSERT_EQ(window.Contacts()->rowCount(), 1);
    // The merge is checked from both sides: the unit came from the file, and the group below,
    // entered in the editor, has survived the import.
    EXPECT_EQ(window.Contacts()->ContactAt(0)->organisation, "华东");
    EXPECT_EQ(window.Contacts()->data(window.Contacts()->index(0, app::ContactTable::Groups),
                                      Qt::DisplayRole),
              QStringLiteral("分公司"));
}

// A file that is not a phone book must not be replaced by a new, empty one: the window opens
// without contacts, names the file and switches off the buttons that would write to it.
TEST_F(BatchWindow, APhoneBookThatIsNotOneIsNamedAndLeftAsItWas) {
    const QString path = dir_.filePath("phonebook.sqlite3");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A run of x lacks the header every SQLite database begins with, so the file exists and
        // can be read but cannot be opened as a book.
        file.write(QByteArray(4096, 'x'));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    app::PhoneBookWindow window(path.toStdString(), nullptr);
    EXPECT_EQ(window.Contacts(), nullptr);
    EXPECT_TRUE(window.Status->text().contains(path)) << window.Status->text().toStdString();
    EXPECT_TRUE(window.Status->text().contains(QStringLiteral("不是通讯录文件")))
        << window.Status->text().toStdString();
    EXPECT_FALSE(window.AddButton->isEnabled());
    EXPECT_FALSE(window.ImportButton->isEnabled());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte while the window is still alive, so opening the file and reporting it
    // must not have written anything.
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x'));
}

}  // namespace
