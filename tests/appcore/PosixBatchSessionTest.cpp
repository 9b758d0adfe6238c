// The window's batch: a recording view, the real batch recipe against a
// loopback gateway that answers by number, and a real journal file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "JobDriver.h"
#include "LoopbackServer.h"
#include "NumberGateway.h"
#include "PacedGateway.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "appcore/BatchResend.h"
#include "appcore/BatchSession.h"
#include "appcore/JournalModel.h"
#include "appcore/Recipients.h"
#include "fax/ReplyText.h"
#include "fax/SendCommand.h"
#include "journal/Database.h"
#include "journal/Journal.h"

namespace {

using namespace std::chrono_literals;
using appcoretest::RecordingView;
using journal::Outcome;
using testsupport::LoopbackServer;
using Kind = fax::SendOutcome::Kind;

// Runs whole batches against a loopback gateway and compares three records of the result: what the
// view was told, what the gateway received and what the journal holds. A test builds a Request,
// starts a session with it and calls Drive, which answers the wakes until the batch has ended;
// only then are notices and rows read. The view, the wakes and the journal belong to the fixture,
// so several sessions in one test share them, and a later batch finds the rows of an earlier one.
class Batch : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    RecordingView view_;
    appcoretest::Wakes wakes_;
    // Opened inside dir_, so dir_ has to be declared before it. Members are destroyed in reverse
    // order, which ends the journal before the directory object that holds its file.
    journal::Journal journal_ = journal::Journal::Open(dir_.Path() / "journal.sqlite3").value();

    // Writes `size` bytes of 'n' to one fixed path, so calling it again with the same size yields
    // the same document as far as the journal can tell. The path fills both the field that is
    // opened and the field that holds what the user typed.
    app::BatchRequest Request(std::vector<std::string> numbers, std::size_t size = 4096) {
        const std::filesystem::path path = dir_.Path() / "通知.doc";
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a session opens it.
        std::ofstream(path, std::ios::binary) << std::string(size, 'n');
        return {path.string(), path.string(), std::move(numbers)};
    }
    // Answers the wakes as a window's loop does until the batch has ended.
    bool Drive(app::BatchSession& session, const std::function<void()>& onWake = {}) {
        return appcoretest::DriveSession(session, wakes_, onWake);
    }
    // Row i then belongs to the i-th number that was sent, which lets the tests compare rows with
    // number lists by index.
    std::vector<journal::SendRecord> Rows() {
        auto rows = journal_.List({}).value();
        std::reverse(rows.begin(), rows.end());  // oldest first
        return rows;
    }
};

// Four numbers cover the three ways the gateway can answer here, with the failure occurring twice
// so that grouping in the summary can be seen.
TEST_F(Batch, EachNumberItsOutcomeItsRowUnderOneIdAndOneSummary) {
    const auto server = LoopbackServer::AtGatewayPort(&testsupport::AnswerByNumber);
    app::BatchSession session(view_, wakes_.Function(), {&journal_, 24});
    ASSERT_TRUE(
        session.Start(appcoretest::SettingsFor(server->Address()),
                      Request({"01011111111", "02022222222", "03033333333", "03044444444"})));
    // Stands in for the view's delay timer and opens the progress display at once; a batch this
    // small could otherwise end before any progress was shown.
    session.ProgressDue();
    ASSERT_TRUE(Drive(session));

    ASSERT_FALSE(view_.shown.empty());
    // Which number is being sent when the display opens depends on timing, so only the fixed start
    // of the status and the total of 4 are checked.
    EXPECT_TRUE(view_.shown.front().status.starts_with("第 ")) << view_.shown.front().status;
    EXPECT_NE(view_.shown.front().status.find("，共 4 个："), std::string::npos);
    ASSERT_EQ(view_.notices.size(), 1U);
    const app::Notice& summary = view_.notices[0];
    // One accepted number does not make up for the three others: the summary is still shown as an
    // error.
    EXPECT_TRUE(summary.error);
    EXPECT_NE(
        summary.text.find("共发往 4 个号码：网关接受 1 个，拒绝 1 个，失败 2 个，未发送 0 个。"),
        std::string::npos)
        << summary.text;
    // Each reason in the single send's words, the two alike on one line.
    EXPECT_NE(
        summary.text.find("\n02022222222：传真网关拒绝了这份传真，传真没有发出。在演示网关中，"
                          "应答代码 -2 表示这个传真号码不被接受；请核对号码后再发送。\n"),
        std::string::npos)
        << summary.text;
    // Both numbers failed for the same reason, so they share one line, joined by “、”, instead of
    // repeating the reason.
    EXPECT_NE(summary.text.find("\n03033333333、03044444444：传真网关报告了错误，没有接受这份传真"),
              std::string::npos)
        << summary.text;
    EXPECT_NE(summary.text.find("原因：网关返回了 HTTP 状态 500。"), std::string::npos)
        << summary.text;
    // The English wording of the failure must not reach the user beside the Chinese one, and an
    // accepted number is counted but not listed.
    EXPECT_EQ(summary.text.find("HTTP status"), std::string::npos) << summary.text;
    EXPECT_EQ(summary.text.find("01011111111"), std::string::npos) << summary.text;

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4U);
    // In the order the numbers were requested: the first is accepted, the second refused, the last
    // two fail with HTTP 500.
    const Outcome expected[] = {Outcome::Accepted, Outcome::Refused, Outcome::Failed,
                                Outcome::Failed};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].intent.destination, session.LastNumbers()[i]);
        EXPECT_EQ(rows[i].intent.batchId, session.LastBatchId());
        EXPECT_EQ(rows[i].end.outcome, expected[i]);
        EXPECT_EQ(rows[i].intent.documentName, "通知.doc");
    }
    EXPECT_FALSE(session.LastBatchId().empty());
    // The job id is the gateway's answer to this number: a 9 followed by 01011111111.
    EXPECT_EQ(rows[0].end.jobId, "901011111111");
    EXPECT_EQ(server->Requests().size(), 4U);
}

// A document that cannot be read is said once, in Chinese, naming the path
// as typed; nothing goes out and no row is written.
TEST_F(Batch, AnUnreadableDocumentIsSaidOnce) {
    const auto server = LoopbackServer::AtGatewayPort(&testsupport::AnswerByNumber);
    app::BatchSession session(view_, wakes_.Function(), {&journal_, 24});
    const std::string missing = (dir_.Path() / "不在.doc").string();
    // The real path and the typed text differ on purpose, so the message shows which of the two it
    // quotes.
    ASSERT_TRUE(session.Start(appcoretest::SettingsFor(server->Address()),
                              {missing, "typed 不在.doc", {"01011111111", "01022222222"}}));
    ASSERT_TRUE(Drive(session));

    ASSERT_EQ(view_.notices.size(), 1U);
    const std::string& text = view_.notices[0].text;
    EXPECT_TRUE(view_.notices[0].error);
    const std::string said = "无法打开文件“typed 不在.doc”，没有发送。";
    const std::size_t at = text.find(said);
    ASSERT_NE(at, std::string::npos) << text;
    // Searching again from one past the first match finds a second copy if there is one. With two
    // numbers in the batch, a message written per number would appear twice.
    EXPECT_EQ(text.find(said, at + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("Cannot open"), std::string::npos) << text;
    EXPECT_EQ(text.find("01022222222"), std::string::npos) << text;
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(Rows().empty());
}

// Ends the journal cannot take leave their rows unknown; the summary names
// those numbers once, at its close.
TEST_F(Batch, EndsTheJournalCannotRecordAreNamedInTheSummary) {
    const auto server = LoopbackServer::AtGatewayPort(&testsupport::AnswerByNumber);
    {
        // A second connection to the file journal_ already has open. The inner scope closes it
        // before the batch starts, leaving only the trigger behind.
        journal::Database db;
        ASSERT_TRUE(db.Open((dir_.Path() / "journal.sqlite3").string(), false));
        // The trigger fires on UPDATE, so the row inserted for a send still goes in, and only
        // recording its end is aborted. The WHEN clause spares 01011111111, so of three ends one
        // is stored and two are lost.
        ASSERT_TRUE(
            db.Execute("CREATE TRIGGER no_end BEFORE UPDATE ON sends "
                       "WHEN NEW.destination <> '01011111111' "
                       "BEGIN SELECT RAISE(ABORT, 'no room'); END"));
    }
    app::BatchSession session(view_, wakes_.Function(), {&journal_, 24});
    ASSERT_TRUE(session.Start(appcoretest::SettingsFor(server->Address()),
                              Request({"01011111111", "01022222222", "02033333333"})));
    ASSERT_TRUE(Drive(session));

    ASSERT_EQ(view_.notices.size(), 1U);
    // Matching the end of the text pins the note to the close of the summary, with both numbers in
    // one sentence.
    EXPECT_TRUE(view_.notices[0].text.ends_with(
        "\n\n另外，传真记录没能记下发往 01022222222、02033333333 "
        "的结果，记录中这些行会显示为“结果未知（请先查看状态报告）”；请以这里所说的结果为准。"))
        << view_.notices[0].text;
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].end.outcome, Outcome::Accepted);
    // The row was written before the send and never updated, so it keeps its initial Unknown
    // whatever the gateway answered.
    EXPECT_EQ(rows[1].end.outcome, Outcome::Unknown);
    EXPECT_EQ(rows[2].end.outcome, Outcome::Unknown);
}

TEST_F(Batch, CancelInTheMiddleStopsTheCurrentSendAndTheRest) {
    // The slow gateway and the 8 MiB document stretch each upload over many wakes, so that a
    // cancel can land inside the second one.
    testsupport::PacedGateway gateway(
        LoopbackServer::Response(200, "OK", fax::AnswerBody(appcoretest::kNamespace, "875")),
        64 * 1024, 1ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::BatchSession session(view_, wakes_.Function(), {&journal_, 24});
    ASSERT_TRUE(
        session.Start(appcoretest::SettingsFor(server->Address()),
                      Request({"01011111111", "01022222222", "01033333333"}, 8 * 1024 * 1024)));
    // Called before the first wake so that the callback below has a progress entry to read; back()
    // on an empty vector is undefined.
    session.ProgressDue();
    bool cancelled = false;
    ASSERT_TRUE(Drive(session, [&] {
        const app::ProgressText& now = view_.shown.back();
        // Cancels once, and only while the second upload is clearly under way: above 0 percent, so
        // bytes have gone out, and below 50, so the body is far from complete and cancel is still
        // possible.
        if (!cancelled && now.status.starts_with("第 2 个") && now.cancelShown && now.percent > 0 &&
            now.percent < 50) {
            cancelled = true;
            session.CancelRequested();
        }
    }));
    // Without this check a run in which the condition never held would fail further down with
    // misleading counts.
    ASSERT_TRUE(cancelled);

    const std::vector<fax::SendOutcome>& outcomes = session.LastOutcomes();
    // There is an outcome for each number, including the third, whose send was never begun; it is
    // NotSent just like the interrupted one.
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_EQ(outcomes[0].kind, Kind::Answered);
    EXPECT_EQ(outcomes[1].kind, Kind::NotSent);
    EXPECT_EQ(outcomes[2].kind, Kind::NotSent);
    ASSERT_EQ(view_.notices.size(), 1U);
    EXPECT_NE(view_.notices[0].text.find("网关接受 1 个，拒绝 0 个，失败 0 个，未发送 2 个"),
              std::string::npos)
        << view_.notices[0].text;
    EXPECT_EQ(gateway.connections.load(), 2);  // the third never went out
    const auto rows = Rows();
    // A row is written when a number's send begins, so the third number has none. The interrupted
    // send, NotSent as an outcome, is stored as Cancelled.
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].end.outcome, Outcome::Accepted);
    EXPECT_EQ(rows[1].end.outcome, Outcome::Cancelled);
}

TEST_F(Batch, TheDuplicateQuestionComesOnceForTheBatchNamingTheNumbers) {
    const auto server = LoopbackServer::AtGatewayPort(&testsupport::AnswerByNumber);
    const fax::ServiceSettings settings = appcoretest::SettingsFor(server->Address());
    app::BatchSession session(view_, wakes_.Function(), {&journal_, 24});
    ASSERT_TRUE(session.Start(settings, Request({"01011111111", "01022222222"})));
    // This first batch leaves two accepted rows in the journal, which the batches below run into.
    ASSERT_TRUE(Drive(session));
    EXPECT_TRUE(view_.questions.empty());

    // No has to come before yes. The no run writes no rows, so the yes run meets the same two
    // earlier sends; the other way round, 01033333333 would have been sent too and the question
    // would name 3 numbers.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Replaced in place, because the session keeps working with this same view object; the
        // notices and questions of the previous batch are dropped.
        view_ = RecordingView{};
        view_.answer = yes;
        // The server keeps counting across batches, so each run is measured from here.
        const std::size_t before = server->Requests().size();
        // Start succeeds even in the run where the user says no; the refusal shows only in what
        // follows, with no request and no notice.
        ASSERT_TRUE(
            session.Start(settings, Request({"01033333333", "01011111111", "01022222222"})));
        ASSERT_TRUE(Drive(session));
        ASSERT_EQ(view_.questions.size(), 1U);
        const std::string& question = view_.questions[0];
        EXPECT_NE(question.find("已经发往下面 2 个号码"), std::string::npos) << question;
        EXPECT_NE(question.find("\n01011111111（记录 "), std::string::npos) << question;
        EXPECT_NE(question.find("\n01022222222（记录 "), std::string::npos) << question;
        EXPECT_EQ(question.find("01033333333"), std::string::npos) << question;
        // A no holds back the whole batch, the new number 01033333333 included, while a yes sends
        // all three.
        EXPECT_EQ(server->Requests().size(), before + (yes ? 3U : 0U));
        EXPECT_EQ(view_.notices.size(), yes ? 1U : 0U);
    }
    // 2 rows from the first batch, none from the refused one and 3 from the confirmed one.
    EXPECT_EQ(Rows().size(), 5U);
}

// 仅重发失败的: the refused and the failed number go out again as a batch
// of their own; the file is checked first as 再次发送 checks it.
TEST_F(Batch, ResendingTheFailedSendsOnlyThoseUnderANewBatchId) {
    const auto server = LoopbackServer::AtGatewayPort(&testsupport::AnswerByNumber);
    const fax::ServiceSettings settings = appcoretest::SettingsFor(server->Address());
    app::BatchSession first(view_, wakes_.Function(), {&journal_, 24});
    const app::BatchRequest sent = Request({"01011111111", "02022222222", "03033333333"});
    ASSERT_TRUE(first.Start(settings, sent));
    ASSERT_TRUE(Drive(first));
    const auto before = Rows();
    ASSERT_EQ(before.size(), 3U);
    ASSERT_EQ(before[0].end.outcome, Outcome::Accepted);

    // The accepted row is enough to find the others: the lookup goes by the batch the row belongs
    // to, not by the row's own outcome.
    const auto failed = app::FindFailedOfBatch(journal_, before[0]);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->numbers, (std::vector<std::string>{"02022222222", "03033333333"}));
    EXPECT_TRUE(failed->unknown.empty());

    // Changed since: asked, naming the numbers, and No sends nothing.
    std::ofstream(sent.path, std::ios::binary) << "another page";
    std::vector<std::string> asked;
    const auto no = [&](const std::string& question) {
        asked.push_back(question);
        return false;
    };
    // Passed where a plain message would be shown; neither check below may end in one, so a call
    // fails the test.
    const auto never = [](const std::string& text) { ADD_FAILURE() << text; };
    EXPECT_FALSE(app::ConfirmResendFailed(*failed, never, no));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_TRUE(
        asked[0].ends_with("发送后已被修改。\n\n要把修改后的文件发送到 "
                           "02022222222、03033333333吗？"))
        << asked[0];
    // The same bytes again: nothing to ask.
    std::ofstream(sent.path, std::ios::binary) << std::string(4096, 'n');
    // Rewriting the file gave it a new modification time, yet nothing is asked, so a newer time
    // alone does not count as a change.
    EXPECT_TRUE(app::ConfirmResendFailed(*failed, never, no));
    EXPECT_EQ(asked.size(), 1U);

    view_ = RecordingView{};
    app::BatchSession again(view_, wakes_.Function(), {&journal_, 24});
    ASSERT_TRUE(again.Start(settings, app::ResendFailedRequest(*failed)));
    ASSERT_TRUE(Drive(again));
    // The first batch put both numbers in the journal, but as refused and failed.
    EXPECT_TRUE(view_.questions.empty());  // neither counts as sent before
    ASSERT_EQ(view_.notices.size(), 1U);
    EXPECT_NE(view_.notices[0].text.find(
                  "共发往 2 个号码：网关接受 0 个，拒绝 1 个，失败 1 个，未发送 0 个。"),
              std::string::npos)
        << view_.notices[0].text;
    // 3 requests from the first batch and 2 from the resend, so indexes 3 and 4 below match
    // failed->numbers[0] and [1].
    ASSERT_EQ(server->Requests().size(), 5U);
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_NE(server->Requests()[i].find(failed->numbers[i - 3]), std::string::npos);
    }
    const auto after = Rows();
    ASSERT_EQ(after.size(), 5U);
    EXPECT_NE(again.LastBatchId(), first.LastBatchId());
    for (std::size_t i = 3; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].intent.destination, failed->numbers[i - 3]);
        EXPECT_EQ(after[i].intent.batchId, again.LastBatchId());
        // The resend uses the document path stored with the original rows, so its own rows can be
        // traced to the same file.
        EXPECT_EQ(after[i].intent.documentPath, before[0].intent.documentPath);
    }
    EXPECT_EQ(after[3].end.outcome, Outcome::Refused);
    EXPECT_EQ(after[4].end.outcome, Outcome::Failed);
}

TEST(RecipientsModel, TypedNumbersAreCheckedEachWithItsPlace) {
    app::RecipientsModel model;
    EXPECT_FALSE(model.Ready());
    EXPECT_EQ(model.CountText(), "还没有号码；请从通讯录中选择，或填写传真号码。");

    // Spaces, hyphens, parentheses and dots inside a number are dropped, while commas, the
    // full-width semicolon, line breaks and “、” separate numbers. The last entry equals the first
    // once that is cleaned to 01011111111, so four entries give three numbers.
    model.SetTyped("010-1111 1111, 02022222222；\n(030) 3333.3333、01011111111");
    EXPECT_TRUE(model.Problems().empty());
    EXPECT_EQ(model.Numbers(),
              (std::vector<std::string>{"01011111111", "02022222222", "03033333333"}));
    EXPECT_EQ(model.CountText(), "共 3 个号码");
    EXPECT_TRUE(model.Ready());

    // The blank line takes no place in the count, so “号码” is reported as the third number, not the
    // fourth. One good number does not make the model ready while others have problems.
    model.SetTyped("01011111111\n0303x\n\n号码");
    ASSERT_EQ(model.Problems().size(), 2U);
    EXPECT_EQ(model.Problems()[0],
              "第 2 个号码“0303x”的第 5 个字符“x”不能用在号码中。请改正它：号码只能包含数字，"
              "可以用空格、短横线、点或括号分隔。");
    EXPECT_TRUE(model.Problems()[1].starts_with("第 3 个号码“号码”的第 1 个字符“号”"));
    EXPECT_FALSE(model.Ready());

    // Clearing the typed text also clears its problems. Picked numbers are kept apart from typed
    // ones, and a number picked twice counts once.
    model.SetTyped("");
    model.AddPicked({"01044444444", "01044444444"});
    EXPECT_EQ(model.CountText(), "共 1 个号码");
    EXPECT_TRUE(model.Ready());
}

TEST(RecipientsModel, TheBalanceIsReadFromTheGatewayOrTheUserIsAsked) {
    // This server has a port of its own, which is why ReadBalance is given an explicit endpoint.
    const LoopbackServer server(LoopbackServer::Answer(
        LoopbackServer::Response(200, "OK", fax::AnswerBody(appcoretest::kNamespace, "12.50"))));
    const fax::ServiceSettings settings = appcoretest::SettingsFor("127.0.0.1");
    app::RecipientsModel model;
    model.SetTyped("01011111111, 01022222222");
    EXPECT_EQ(model.BalanceText(), "正在读取账户余额…");

    model.SetBalance(app::ReadBalance(settings, fax::Endpoint{"127.0.0.1", server.Port()}));
    EXPECT_EQ(model.BalanceText(), "账户余额：12.50");
    EXPECT_FALSE(model.SendAnywayQuestion().has_value());
    ASSERT_EQ(server.Requests().size(), 1U);
    EXPECT_TRUE(server.Requests()[0].starts_with("POST /webservice.asmx/balance "));
    // The body is form-encoded, so the hyphens of the serial become %2D, and pwd carries the
    // digest of the password.
    EXPECT_TRUE(server.Requests()[0].ends_with("\r\n\r\nsn=ABC%2DDEF%2D123%2D12345&pwd=" +
                                               std::string(fax::PasswordDigest(settings).Reveal())))
        << server.Requests()[0];

    // Nothing listens on this port; the 2 second timeout bounds the wait should the connection not
    // be refused at once.
    fax::Endpoint nobody{"127.0.0.1", testsupport::UnusedLoopbackPort()};
    nobody.connectTimeout = 2s;
    model.SetBalance(app::ReadBalance(settings, nobody));
    EXPECT_EQ(model.BalanceText(), "无法读取账户余额（无法连接到网关）。");
    const std::optional<std::string> question = model.SendAnywayQuestion();
    ASSERT_TRUE(question.has_value());
    // The 2 comes from the numbers typed above; an unknown balance leads to a question, not to a
    // blocked send.
    EXPECT_NE(question->find("不知道余额是否够发这 2 份传真"), std::string::npos) << *question;
    EXPECT_TRUE(question->ends_with("仍要发送吗？"));
}

}  // namespace

namespace {

// The journal window's sync says why it failed in the window's language.
TEST(JournalSync, AFailedSyncSaysWhyInChinese) {
    struct Case {
        std::string reply;  // empty: nobody listens
        std::string why;
    };
    // One case for each stage that can fail: an HTTP error, a successful reply that is not XML,
    // and no connection at all.
    const std::vector<Case> cases = {
        {LoopbackServer::Response(500, "Internal Server Error", "boom"),
         "（网关返回了 HTTP 状态 500）"},
        {LoopbackServer::Response(200, "OK", "not xml"), "（网关的回答无法读懂）"},
        {"", "（无法连接到网关）"},
    };
    for (const Case& c : cases) {
        const testsupport::TempDir dir;
        fax::ServiceSettings settings = appcoretest::SettingsFor("127.0.0.1");
        std::string text;
        {
            // The server lives only in this scope. For the empty reply it is created just to
            // obtain an address and is gone before the sync below, which then finds nobody
            // listening; the other cases must sync while it is still up.
            const auto server = LoopbackServer::AtGatewayPort(LoopbackServer::Answer(c.reply));
            settings.ServiceHost = server->Address();
            if (!c.reply.empty()) {
                text = app::SyncJournal(dir.Path() / "journal.sqlite3", settings);
            }
        }
        if (c.reply.empty()) {
            text = app::SyncJournal(dir.Path() / "journal.sqlite3", settings);
        }
        EXPECT_TRUE(text.starts_with("无法从网关取得状态报告" + c.why)) << text;
        EXPECT_EQ(text.find("REPORT"), std::string::npos) << text;
    }
}

}  // namespace
