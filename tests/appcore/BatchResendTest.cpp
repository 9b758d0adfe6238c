// 仅重发失败的 over a real journal file: which numbers of a batch go out
// again, and what is said when none would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SharedValues.h"
#include "TempDir.h"
#include "appcore/BatchResend.h"

namespace {

using journal::Outcome;
using testsupport::kNow;

// Each test gets a directory and a journal of its own, so rows of one test never turn up in
// another. Members are built in the order declared: dir_ must stay above store_, which opens a
// file inside it, and so it also outlives store_.
class BatchResend : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    journal::Journal store_ = journal::Journal::Open(dir_.Path() / "journal.sqlite3").value();
    std::int64_t at_ = kNow;

    // A row of `batch` to `number` ending as `outcome` (unknown: no end
    // written), a second after the one before.
    journal::SendRecord Row(const std::string& batch, const std::string& number, Outcome outcome) {
        journal::SendIntent intent;
        // The clock moves before it is read, so the first row starts at kNow + 1000 and each later
        // one is strictly newer. Which row of a number is the latest is then never a tie.
        intent.startedMs = at_ += 1000;
        intent.documentName = "通知.doc";
        intent.documentPath = "/docs/通知.doc";
        intent.contentHash = "h";
        intent.destination = number;
        intent.batchId = batch;
        const std::int64_t id = store_.RecordIntent(intent).value();
        // An intent without an end is what reads back as Unknown, so that outcome is made by
        // writing nothing.
        if (outcome != Outcome::Unknown) {
            journal::SendEnd end;
            end.outcome = outcome;
            EXPECT_TRUE(store_.RecordEnd(id, end));
        }
        // Read back from the store, so the record carries its id and the end written after the
        // intent.
        return store_.Get(id).value().value();
    }
};

// The last row of a number within the batch decides. 07077777777 failed and was then accepted, so
// it stays out; 08088888888 was accepted and then refused, so it goes in. Cancelled numbers are in
// neither list, and unknown ones are listed apart.
TEST_F(BatchResend, TheRefusedAndFailedByTheirLatestRowInTheBatchOnly) {
    Row("", "09099999999", Outcome::Failed);  // a single send
    // The picked row names the batch and nothing more: it was accepted, so its own number is not
    // sent to again.
    const journal::SendRecord picked = Row("b1", "01011111111", Outcome::Accepted);
    Row("b1", "02022222222", Outcome::Refused);
    Row("b2", "04044444444", Outcome::Failed);  // another batch
    Row("b1", "03033333333", Outcome::Failed);
    Row("b1", "05055555555", Outcome::Unknown);
    Row("b1", "06066666666", Outcome::Cancelled);
    Row("b1", "07077777777", Outcome::Failed);
    Row("b1", "08088888888", Outcome::Accepted);
    Row("b1", "07077777777", Outcome::Accepted);  // got through the second time
    const journal::SendRecord last = Row("b1", "08088888888", Outcome::Refused);

    const auto failed = app::FindFailedOfBatch(store_, picked);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->numbers,
              (std::vector<std::string>{"02022222222", "03033333333", "08088888888"}));
    EXPECT_EQ(failed->unknown, std::vector<std::string>{"05055555555"});
    // The document to resend is taken from the batch's newest row, not from the row picked.
    EXPECT_EQ(failed->document.id, last.id);

    const app::BatchRequest request = app::ResendFailedRequest(*failed);
    EXPECT_EQ(request.path, "/docs/通知.doc");
    EXPECT_EQ(request.numbers, failed->numbers);

    const std::string question = app::ResendFailedQuestion(*failed, app::BalanceRead("12.50"));
    EXPECT_EQ(question,
              "“通知.doc”将重发给这一批中没有发成的 3 个号码：02022222222、03033333333、"
              "08088888888。\n\n结果未知的号码不在其中，因为网关可能已经收到：05055555555。"
              "请先按“刷新”查看状态报告，确实没有发出的，再选中那一行按“再次发送”。"
              "\n\n账户余额：12.50。\n\n现在发送吗？");
    EXPECT_TRUE(app::ResendFailedDefault(app::BalanceRead("12.50")));
    // The balance read now holds an error text instead of an amount. The question must quote that
    // reason, and the default answer turns from yes to no.
    const app::BalanceRead unread = fax::Unexpected(std::string("连接被拒绝"));
    EXPECT_TRUE(app::ResendFailedQuestion(*failed, unread)
                    .ends_with("无法读取账户余额（连接被拒绝），不知道余额是否够发这 3 "
                               "份传真。\n\n仍要发送吗？"));
    EXPECT_FALSE(app::ResendFailedDefault(unread));
}

TEST_F(BatchResend, ABatchWithNothingFailedIsToldSoAndNothingAsked) {
    const journal::SendRecord picked = Row("b1", "01011111111", Outcome::Accepted);
    Row("b1", "02022222222", Outcome::Unknown);
    Row("b2", "03033333333", Outcome::Failed);

    const auto failed = app::FindFailedOfBatch(store_, picked);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->numbers.empty());
    std::vector<std::string> told;
    bool asked = false;
    // The asking callback would answer yes, since the assignment yields true. A false result
    // therefore comes from having nothing to send, not from a refusal.
    EXPECT_FALSE(app::ConfirmResendFailed(
        *failed, [&](const std::string& text) { told.push_back(text); },
        [&](const std::string&) { return asked = true; }));
    EXPECT_FALSE(asked);
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0],
              "这一批中没有被拒绝或发送失败的号码，不需要重发。\n\n结果未知的号码不在其中，"
              "因为网关可能已经收到：02022222222。请先按“刷新”查看状态报告，确实没有发出的，"
              "再选中那一行按“再次发送”。");
}

TEST_F(BatchResend, OfferedForABatchsRowOnlyWhileNothingIsSending) {
    const journal::SendRecord single = Row("", "01011111111", Outcome::Failed);
    const journal::SendRecord batched = Row("b1", "02022222222", Outcome::Failed);
    bool sending = false;
    app::JournalSends sends;
    std::vector<app::BatchRequest> started;
    sends.resendBatch = [&](app::BatchRequest request) { started.push_back(std::move(request)); };
    // Captured by reference, so setting `sending` below changes what the job reports without
    // building `sends` again.
    sends.busy = [&] { return sending; };
    const struct {
        const char* name;
        const journal::SendRecord* row;
        bool sending;
        bool offered;
    } cases[] = {
        {"no row chosen", nullptr, false, false},
        {"a single send", &single, false, false},
        {"a batch's row", &batched, false, true},
        {"a batch's row while sending", &batched, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sending = c.sending;
        EXPECT_EQ(app::OfferResendFailed(c.row, sends), c.offered);
    }
    // With no callbacks set there is nothing to start a batch with, so even a failed batch row
    // gets no offer.
    EXPECT_FALSE(app::OfferResendFailed(&batched, app::JournalSends{}));  // no one to send

    // After the question: a send begun meanwhile keeps its turn; a no sends nothing.
    const app::FailedOfBatch failed{batched, {"02022222222"}, {}};
    sending = true;
    // The result is the text to show. It is empty both after a no and after a send that started,
    // so `started` has to tell those two apart.
    EXPECT_EQ(app::StartResendFailed(failed, true, sends),
              "另一份传真正在发送。请等它结束后再按“仅重发失败的”。");
    sending = false;
    EXPECT_EQ(app::StartResendFailed(failed, false, sends), "");
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(app::StartResendFailed(failed, true, sends), "");
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0].numbers, failed.numbers);
    // Even asked, a single send's row is no batch to resend from.
    const auto none = app::FindFailedOfBatch(store_, single);
    // The single row failed and its batch id is empty. Matching on the empty id would have found
    // its number, so an empty list shows that such rows are not taken for a batch.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->numbers.empty());
}

}  // namespace
