// The 传真记录 window over a real journal file: every outcome shown and the
// marked ones tinted, both filters, Ctrl+H from Form1, and 再次发送 against a
// gateway on loopback.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "LoopbackServer.h"
#include "PacedGateway.h"
#include "app/JournalWindow.h"
#include "app/Unit1.h"
#include "fax/ReplyText.h"
#include "journal/Journal.h"

namespace {

using namespace std::chrono_literals;
using journal::Outcome;

// One send written to the journal and how the window should show it; marked means that the row has
// a background tint.
struct Row {
    const char* document;
    std::optional<Outcome> outcome;  // none: the send never ended (unknown)
    bool marked;
};
// Listed oldest first, as Fill() writes them. The window lists the newest first, so entry i is
// found in table row count - 1 - i.
const Row kRows[] = {
    {"a.doc", Outcome::Accepted, false},  {"b.doc", Outcome::Refused, true},
    {"c.doc", Outcome::Failed, true},     {"d.doc", std::nullopt, true},
    {"e.doc", Outcome::Cancelled, false},
};

class JournalWindowTest : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    // Must stay declared after dir_, because its initializer uses it and members are initialized
    // in the order of their declaration.
    std::filesystem::path journal_ = dir_.filePath("journal.sqlite3").toStdString();

    // One row per case, a second apart, the last newest.
    void Fill() {
        auto store = journal::Journal::Open(journal_);
        ASSERT_TRUE(store);
        std::int64_t at = 1'700'000'000'000;
        for (const Row& row : kRows) {
            journal::SendIntent intent;
            // The time is raised before it is stored, so the first row gets 1,700,000,001,000 and
            // each later one 1000 ms more. Distinct times give the newest-first order a single
            // right answer.
            intent.startedMs = at += 1000;
            intent.documentName = row.document;
            // Only the path is recorded; no document is created here. A test that needs the file
            // itself has to write it.
            intent.documentPath = dir_.filePath(row.document).toStdString();
            intent.contentHash = std::string(64, 'a');
            intent.destination = "01012345678";
            const auto id = store->RecordIntent(intent);
            ASSERT_TRUE(id);
            // Without an outcome RecordEnd() is not called. The intent then stays without an end,
            // and the window is expected to show it as Unknown.
            if (row.outcome) {
                journal::SendEnd end;
                end.outcome = *row.outcome;
                // A job id goes with an accepted send and a code with a refused one. Both turn up
                // in column 4, which the first test reads back.
                if (*row.outcome == Outcome::Accepted) {
                    end.jobId = "875";
                } else if (*row.outcome == Outcome::Refused) {
                    end.refusalCode = -2;
                }
                ASSERT_TRUE(store->RecordEnd(*id, end));
            }
        }
    }

    // Reads the display text from the model, not from the painted table. An index outside the
    // model yields an empty string.
    static QString Cell(const app::JournalWindow& window, int row, int column) {
        return window.Rows().index(row, column).data().toString();
    }
};

TEST_F(JournalWindowTest, EveryOutcomeIsShownNewestFirstTheBadOnesMarked) {
    Fill();
    app::JournalWindow window(journal_, {});
    window.show();
    const int count = static_cast<int>(std::size(kRows));
    ASSERT_EQ(window.Rows().rowCount(), count);
    for (int i = 0; i < count; ++i) {
        const Row& expected = kRows[count - 1 - i];
        SCOPED_TRACE(expected.document);
        EXPECT_EQ(Cell(window, i, 1), expected.document);
        EXPECT_EQ(Cell(window, i, 2), "01012345678");
        EXPECT_EQ(Cell(window, i, 3).toStdString(),
                  app::OutcomeText(expected.outcome.value_or(Outcome::Unknown)));
        // The tint is looked up in column 0 only, which stands for the whole row. An unmarked row
        // must return no brush at all, so validity is what is compared.
        EXPECT_EQ(window.Rows().index(i, 0).data(Qt::BackgroundRole).isValid(), expected.marked);
    }
    // The two oldest rows come last: a.doc with its job id at count - 1, and b.doc with its
    // refusal code just above it.
    EXPECT_EQ(Cell(window, count - 1, 4), "875");
    EXPECT_EQ(Cell(window, count - 2, 4), "-2");
}

TEST_F(JournalWindowTest, TheTextAndTheOutcomeFilterNarrowTheRows) {
    Fill();
    app::JournalWindow window(journal_, {});
    apptest::Type(window.Filter, "b.doc");
    ASSERT_EQ(window.Rows().rowCount(), 1);
    EXPECT_EQ(Cell(window, 0, 1), "b.doc");
    window.Filter->clear();
    ASSERT_EQ(window.Rows().rowCount(), static_cast<int>(std::size(kRows)));
    // The entry is found by its text, so the order of the outcomes in the box may change without
    // breaking the test.
    window.OutcomeFilter->setCurrentIndex(
        window.OutcomeFilter->findText(QString::fromStdString(app::OutcomeText(Outcome::Unknown))));
    ASSERT_EQ(window.Rows().rowCount(), 1);
    // d.doc is the one row whose send has no recorded end.
    EXPECT_EQ(Cell(window, 0, 1), "d.doc");
    apptest::Type(window.Filter, "a.doc");  // both at once: nothing
    EXPECT_EQ(window.Rows().rowCount(), 0);
}

TEST_F(JournalWindowTest, CtrlHOpensItAndResendSendsTheRowsFileToItsNumber) {
    const QByteArray journalBefore = qgetenv("FAX_JOURNAL");
    // Points the journal at the fixture's file before the form exists. The old value is kept and
    // put back at the end, as the environment belongs to the whole test process.
    qputenv("FAX_JOURNAL", QFile::encodeName(QString::fromStdString(journal_.string())));
    Fill();
    QFile document(dir_.filePath("a.doc"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    // The recorded hash is 64 times the letter a, which is not the digest of this content, so the
    // resend has to ask first.
    document.write("x");
    document.close();

    // The gateway answers with 876, not the 875 already in the journal, so the new row can be told
    // from the old one by its job id.
    testsupport::PacedGateway gateway(testsupport::LoopbackServer::Response(
                                          200, "OK", fax::AnswerBody("http://tempuri.org/", "876")),
                                      64 * 1024, 0ms);
    const auto server = testsupport::LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    apptest::DialogRecorder dialogs;
    fax::ServiceSettings settings = apptest::TestSettings();
    // Sends go to the local gateway instead of the host in the test settings.
    settings.ServiceHost = server->Address();
    app::TForm1 form(settings, dialogs.Dialogs());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
    auto* window = qobject_cast<app::JournalWindow*>(form.JournalShown());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    // It syncs the delivery reports as it opens, on a worker; this gateway
    // gives no report, which the status line says.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Syncing(); }, 20000));
    EXPECT_TRUE(window->Status->text().contains(QStringLiteral("状态报告")))
        << window->Status->text().toStdString();
    // Counted after the sync is over. Connections made for the delivery reports are part of the
    // base, and the later checks look only at the difference.
    const int base = gateway.connections.load();

    // a.doc, whose file has changed since: the question, answered No, sends nothing.
    const int oldest = static_cast<int>(std::size(kRows)) - 1;
    window->Table->selectRow(oldest);
    // Closing a message box that has a No button counts as its escape answer. The click below
    // returns only after the box is gone, so the count can be checked at once.
    apptest::ModalCatcher no([](QWidget* modal) { modal->close(); });
    QTest::mouseClick(window->ResendButton, Qt::LeftButton);
    EXPECT_EQ(no.Caught(), 1);
    EXPECT_FALSE(form.SendRunning());
    EXPECT_EQ(gateway.connections.load(), base);

    // Yes starts the send on a worker, so unlike the refusal this needs a wait for SendRunning()
    // to turn false before the connections are counted.
    apptest::ModalCatcher yes([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Yes)->click();
        }
    });
    QTest::mouseClick(window->ResendButton, Qt::LeftButton);
    ASSERT_EQ(yes.Caught(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.SendRunning(); }, 20000));
    // Exactly one more connection: the resend went out once and was not repeated.
    EXPECT_EQ(gateway.connections.load(), base + 1);
    // The open window shows the send's row by itself, its outcome in, and
    // the row chosen stays chosen one place down.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->Rows().rowCount() == static_cast<int>(std::size(kRows)) + 1; }, 5000));
    const QModelIndexList chosen = window->Table->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    // With five rows a.doc was at index 4. The new row enters at the top and pushes it to 5, so
    // the selection has to follow the record and not the row number.
    EXPECT_EQ(chosen.front().row(), oldest + 1);
    EXPECT_EQ(Cell(*window, 0, 1), "a.doc");
    // The gateway's answer appears as the new row's job id, which shows that the end of the send
    // was recorded and the open window refreshed.
    EXPECT_EQ(Cell(*window, 0, 4), "876");
    qputenv("FAX_JOURNAL", journalBefore);
}

}  // namespace
