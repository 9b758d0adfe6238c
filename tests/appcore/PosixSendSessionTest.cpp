// The send session as both windows use it, driving a recording view and the
// real send recipe against a gateway on loopback.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "JobDriver.h"
#include "LoopbackServer.h"
#include "PacedGateway.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "appcore/SendSession.h"
#include "fax/ReplyText.h"
#include "journal/Database.h"
#include "journal/Journal.h"

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::PacedGateway;

using appcoretest::kNamespace;

using appcoretest::RecordingView;

// Drives a SendSession through whole sends and checks the calls it makes on the view, the outcomes
// it reports and, where a journal path is given, the rows it leaves. Steps supplies the hooks
// before and after a send, Document the file, and Drive answers the wakes until the send has
// ended. The view and the outcomes outlive a single session, so tests that loop over cases have to
// reset them in between.
class Session : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    RecordingView view_;
    appcoretest::Wakes wakes_;
    std::vector<fax::SendOutcome> outcomes_;

    // Without an argument the before step is empty and the send goes ahead unasked. The after step
    // stores its outcome through `this`, so a session must not outlive the fixture.
    app::SendSteps Steps(std::function<bool(const app::SendRequest&, app::SendView&)> before = {}) {
        return {std::move(before),
                [this](const app::SendRequest&, const fax::SendOutcome& outcome) {
                    outcomes_.push_back(outcome);
                }};
    }

    // The typed path gets a prefix the real path lacks, so a test can tell which of the two it was
    // handed.
    app::SendRequest Document(std::size_t size) {
        const std::filesystem::path path = dir_.Path() / "doc.doc";
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return {path.string(), "typed " + path.string()};
    }

    static fax::ServiceSettings To(const std::string& host) {
        return appcoretest::SettingsFor(host);
    }

    // Answers the wakes as a window's loop does until the send has ended;
    // `onWake` may act in between. False when a wake is long overdue.
    bool Drive(app::SendSession& session, const std::function<void()>& onWake = {}) {
        return appcoretest::DriveSession(session, wakes_, onWake);
    }
};

TEST_F(Session, OneSendAtATimeAndTheAnswerInThePlainBox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         64 * 1024, 0ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::SendSession session(view_, wakes_.Function(), Steps());
    const app::SendRequest request = Document(4096);
    ASSERT_TRUE(session.Start(To(server->Address()), request));
    EXPECT_TRUE(session.Running());
    // Refused because the first send is still running; the single connection counted below shows
    // that nothing more went out.
    EXPECT_FALSE(session.Start(To(server->Address()), request));  // a second press
    ASSERT_TRUE(Drive(session));

    // The controls are disabled first and enabled again before the box appears. The progress delay
    // is started but stopped by the end of the send, so no dialog ever opens.
    const std::vector<std::string> expected{"disable", "delay 500", "stop delay", "enable",
                                            "notice"};
    EXPECT_EQ(view_.calls, expected);
    ASSERT_EQ(view_.notices.size(), 1U);
    EXPECT_EQ(view_.notices[0], (app::Notice{false, "875"}));
    ASSERT_EQ(outcomes_.size(), 1U);
    EXPECT_EQ(outcomes_[0].kind, fax::SendOutcome::Kind::Answered);
    EXPECT_EQ(gateway.connections.load(), 1);
    session.ProgressDue();  // the delay firing late opens nothing
    EXPECT_FALSE(view_.progressOpen);
}

TEST_F(Session, TheBeforeSendStepMayAskAndCancel) {
    struct Case {
        const char* name;
        bool answer;
        bool sent;
    };
    // The same send twice, told apart only by the user's answer; a no has to leave no trace in the
    // view, the outcomes or the gateway.
    for (const Case& c : {Case{"no", false, false}, Case{"yes", true, true}}) {
        SCOPED_TRACE(c.name);
        PacedGateway gateway(
            LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")), 64 * 1024,
            0ms);
        const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
        // The fixture's view and outcomes carry over from the previous case, so both are emptied
        // before the counts below.
        view_ = RecordingView{};
        view_.answer = c.answer;
        outcomes_.clear();
        std::string askedFor;
        app::SendSession session(view_, wakes_.Function(),
                                 Steps([&](const app::SendRequest& request, app::SendView& view) {
                                     askedFor = request.typedPath;
                                     return view.Ask("再发一次？", true);
                                 }));
        const app::SendRequest request = Document(1024);
        // The before step runs inside Start, so a no already shows in its result; the batch
        // session's Start, by contrast, returns true even then.
        EXPECT_EQ(session.Start(To(server->Address()), request), c.sent);
        // After a no there is nothing to wait for, and Drive must still report the session as
        // ended.
        ASSERT_TRUE(Drive(session));
        EXPECT_EQ(askedFor, request.typedPath);
        EXPECT_EQ(view_.questions, std::vector<std::string>{"再发一次？"});
        EXPECT_EQ(outcomes_.size(), c.sent ? 1U : 0U);
        EXPECT_EQ(view_.notices.size(), c.sent ? 1U : 0U);
        EXPECT_EQ(view_.calls.empty(), !c.sent);  // a refused send leaves the controls alone
        EXPECT_EQ(gateway.connections.load(), c.sent ? 1 : 0);
    }
}

TEST_F(Session, CloseDuringTheUploadCancelsAndClosesWithoutABox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         32 * 1024, 5ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::SendSession session(view_, wakes_.Function(), Steps());
    ASSERT_TRUE(session.Start(To(server->Address()), Document(16 * 1024 * 1024)));
    // Closed once the upload is under way.
    for (int i = 0; i < 1000 && gateway.received.load() < 64 * 1024; ++i) {
        // At most 1000 × 10 ms, 10 seconds, for the first 64 KiB to arrive; the assertion below
        // catches a gateway that never got that far.
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(gateway.received.load(), 64U * 1024);
    EXPECT_FALSE(session.CloseRequested());  // the window stays while the send ends
    // ProgressDue was never called here, so it was the close request itself that opened the
    // dialog.
    EXPECT_TRUE(view_.progressOpen);         // and says why
    ASSERT_TRUE(Drive(session));

    ASSERT_EQ(outcomes_.size(), 1U);
    EXPECT_EQ(outcomes_[0].kind, fax::SendOutcome::Kind::NotSent);
    // The user asked to leave, so the cancelled send is reported to the after step but not in a
    // box.
    EXPECT_TRUE(view_.notices.empty());
    EXPECT_FALSE(view_.progressOpen);
    ASSERT_FALSE(view_.calls.empty());
    // Closing the window is the last call, after the send has ended and the progress dialog is
    // gone.
    EXPECT_EQ(view_.calls.back(), "close");
    EXPECT_TRUE(session.CloseRequested());  // now it may go
    EXPECT_LT(gateway.received.load(), gateway.contentLength.load());
}

TEST_F(Session, CancelInTheProgressDialogEndsWithTheNotSentBox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         32 * 1024, 5ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::SendSession session(view_, wakes_.Function(), Steps());
    ASSERT_TRUE(session.Start(To(server->Address()), Document(16 * 1024 * 1024)));
    // Opens the dialog as the delay would, since cancelling is done from there.
    session.ProgressDue();
    EXPECT_TRUE(view_.progressOpen);
    bool cancelled = false;
    ASSERT_TRUE(Drive(session, [&] {
        // Past 1 of 16 MiB the upload is well under way with most of it still to come; the flag
        // keeps later wakes from cancelling again.
        if (!cancelled && gateway.received.load() > 1024 * 1024) {
            cancelled = true;
            session.CancelRequested();
        }
    }));
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(outcomes_.size(), 1U);
    EXPECT_EQ(outcomes_[0].kind, fax::SendOutcome::Kind::NotSent);
    ASSERT_EQ(view_.notices.size(), 1U);
    // Stopping was the user's own choice, so the box is a plain one and, unlike after a close
    // request, the window stays.
    EXPECT_FALSE(view_.notices[0].error);
    EXPECT_FALSE(view_.progressOpen);
    EXPECT_NE(view_.calls.back(), "close");
}

// Every send through the session is journalled: the duplicate question
// (default: do not send), silence for a new document or with the guard off,
// and the question when the journal cannot be used.
TEST_F(Session, EachSendIsJournalledAndADuplicateOrAnUnusableJournalIsAskedAbout) {
    // Each case describes the state before the second send, the user's answer, and what that send
    // must then do. The row count covers both sends.
    struct Case {
        const char* name;
        const char* answer;    // the gateway's
        bool sentBefore;       // the same document went to the same number just before
        int hours;             // DuplicateWindowHours
        bool journalIsFolder;  // a journal that cannot be opened
        bool userSaysYes;
        // What is expected of the second send.
        std::size_t questions;
        bool sent;
        // For the cases with an unusable journal this value is a filler; the loop leaves before
        // reading it.
        journal::Outcome outcome;  // its row, when it has one
        std::size_t rows;
    };
    using enum journal::Outcome;
    // For example, “duplicate, no” sends once, is asked once, sends nothing more and keeps 1 row,
    // whereas “guard off” with 0 hours sends the same document again unasked and ends with 2.
    const Case cases[] = {
        {"new document", "875", false, 24, false, true, 0, true, Accepted, 1},
        {"refused", "-2", false, 24, false, true, 0, true, Refused, 1},
        {"duplicate, no", "875", true, 24, false, false, 1, false, Accepted, 1},
        {"duplicate, yes", "875", true, 24, false, true, 1, true, Accepted, 2},
        {"guard off", "875", true, 0, false, false, 0, true, Accepted, 2},
        {"journal unusable, no", "875", false, 24, true, false, 1, false, Accepted, 0},
        {"journal unusable, yes", "875", false, 24, true, true, 1, true, Accepted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacedGateway gateway(
            LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, c.answer)), 64 * 1024,
            0ms);
        const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
        // A folder for each case gives each one an empty journal; in a shared one the document of
        // an earlier case would already count as sent.
        const std::filesystem::path journalPath = dir_.Path() / c.name / "journal.sqlite3";
        // Creating a directory at the journal's own path makes it impossible to open as a database
        // file.
        std::filesystem::create_directories(c.journalIsFolder ? journalPath
                                                              : journalPath.parent_path());
        fax::ServiceSettings settings = To(server->Address());
        settings.DuplicateWindowHours = c.hours;
        const app::SendRequest request = Document(2048);
        app::SendSession session(view_, wakes_.Function(), Steps(), journalPath);
        if (c.sentBefore) {
            ASSERT_TRUE(session.Start(settings, request));
            ASSERT_TRUE(Drive(session));
        }
        // Reset after the earlier send, so that its box and calls are not counted with those of
        // the send under test.
        view_ = RecordingView{};
        view_.answer = c.userSaysYes;
        const int connectionsBefore = gateway.connections.load();
        // The result is left unchecked because it is false in the “no” cases; the connection and
        // notice counts below tell whether the send took place.
        session.Start(settings, request);
        ASSERT_TRUE(Drive(session));

        ASSERT_EQ(view_.questions.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(view_.defaults, std::vector<bool>{false});  // No is the default
            // The two reasons for asking have different texts: an unusable journal warns that the
            // send will not be recorded, a duplicate names the job id of the earlier send.
            EXPECT_NE(view_.questions[0].find(c.journalIsFolder ? "不记录" : "编号 875"),
                      std::string::npos)
                << view_.questions[0];
        }
        EXPECT_EQ(gateway.connections.load() - connectionsBefore, c.sent ? 1 : 0);
        EXPECT_EQ(view_.notices.size(), c.sent ? 1U : 0U);  // no box after a no
        if (c.journalIsFolder) {
            continue;
        }
        auto store = journal::Journal::Open(journalPath);
        ASSERT_TRUE(store);
        const auto rows = store->List({});
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), c.rows);
        // List returns the newest row first. In “duplicate, no” that is the row of the first send,
        // in “duplicate, yes” that of the second.
        const journal::SendRecord& latest = rows->front();
        EXPECT_EQ(latest.end.outcome, c.outcome);
        EXPECT_EQ(latest.intent.destination, settings.FaxDestination);
        EXPECT_EQ(latest.intent.documentSize, 2048U);
        EXPECT_EQ(latest.intent.accountSerial, "ABC-DEF-123-12345");
        if (c.outcome == Refused) {
            // The gateway's answer ends up in one of two fields: -2 is stored as the refusal code,
            // 875 as the job id.
            EXPECT_EQ(latest.end.refusalCode, -2);
        } else {
            EXPECT_EQ(latest.end.jobId, "875");
        }
    }
}

// A journal that takes the intent but refuses the end (a trigger stands in
// for a disk that fills mid-send): the row stays unknown and the box says so.
TEST_F(Session, AnEndTheJournalCannotRecordIsToldInTheBox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         64 * 1024, 0ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    const std::filesystem::path journalPath = dir_.Path() / "journal.sqlite3";
    // Opened and dropped again only to create the tables: the trigger below can be attached only
    // to an existing `sends` table.
    ASSERT_TRUE(journal::Journal::Open(journalPath));
    {
        journal::Database db;
        ASSERT_TRUE(db.Open(journalPath.string(), false));
        ASSERT_TRUE(
            db.Execute("CREATE TRIGGER no_end BEFORE UPDATE ON sends "
                       "BEGIN SELECT RAISE(ABORT, 'no room'); END"));
    }
    app::SendSession session(view_, wakes_.Function(), Steps(), journalPath);
    ASSERT_TRUE(session.Start(To(server->Address()), Document(2048)));
    ASSERT_TRUE(Drive(session));

    ASSERT_EQ(view_.notices.size(), 1U);
    // The gateway's answer still comes first, since the fax did go out; the note about the journal
    // follows it in the same box instead of opening a second one.
    EXPECT_EQ(view_.notices[0].text,
              "875\n\n另外，传真记录没能记下这次发送的结果，记录中这一行会显示为“结果未知（请先查看"
              "状态报告）”；请以这里所说的结果为准。");
    // Read back through a fresh connection, so the check sees what is stored in the file and not
    // what the session remembers.
    auto store = journal::Journal::Open(journalPath);
    ASSERT_TRUE(store);
    const auto rows = store->List({});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1U);
    EXPECT_EQ(rows->front().end.outcome, journal::Outcome::Unknown);
}

}  // namespace
