// What the progress dialog shows in each phase of a send.

#include <gtest/gtest.h>

#include "appcore/ProgressText.h"

namespace {

using app::SendPhase;

// Each row pairs a progress reading with the whole text expected for it. Cancel is shown only in
// the Uploading rows, and both notes can appear together, joined by a line break with the
// no-cancel note first.
TEST(ProgressText, EachPhaseHasItsLinesAndCancelOnlyWhileUploading) {
    const std::string closingNote = "窗口将在发送结束后关闭。";
    const std::string noCancel =
        "网关可能已经收到了这份传真，因此不能再取消；发送将在收到应答或超时后结束。";
    struct Case {
        const char* name;
        app::SendProgress progress;
        app::ProgressText text;
    };
    // The percentage is cut, not rounded: 1,789,999 of 179,000,000 is 99.9999 hundredths of a
    // percent short of nothing more than 1, so it shows 0, and 999 of 1,000 shows 99. The first
    // row's total is not known yet, so its byte line stays empty.
    const Case cases[] = {
        {"nothing reported yet",
         {0, 0, false, SendPhase::Uploading, false},
         {"正在发送传真…", "", "", 0, true}},
        {"uploading",
         {1'789'999, 179'000'000, true, SendPhase::Uploading, false},
         {"正在发送传真…", "已发送 1,789,999 / 179,000,000 字节（0%）", "", 0, true}},
        {"cancelling",
         {89'500'000, 179'000'000, true, SendPhase::Cancelling, false},
         {"正在取消发送…", "已发送 89,500,000 / 179,000,000 字节（50%）", "", 50, false}},
        {"waiting",
         {179'000'000, 179'000'000, true, SendPhase::WaitingForAnswer, false},
         {"传真已全部发出，正在等待网关的应答…", "已发送 179,000,000 / 179,000,000 字节（100%）",
          noCancel, 100, false}},
        {"closing while uploading",
         {999, 1'000, true, SendPhase::Cancelling, true},
         {"正在取消发送…", "已发送 999 / 1,000 字节（99%）", closingNote, 99, false}},
        {"closing while waiting",
         {1'000, 1'000, true, SendPhase::WaitingForAnswer, true},
         {"传真已全部发出，正在等待网关的应答…", "已发送 1,000 / 1,000 字节（100%）",
          noCancel + "\n" + closingNote, 100, false}},
        {"empty document",
         {0, 0, true, SendPhase::Uploading, false},
         {"正在发送传真…", "已发送 0 / 0 字节（100%）", "", 100, true}},
    };
    // The fields are compared one by one, so a failure names the field as well as the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::ProgressText text = app::ProgressTextFor(c.progress);
        EXPECT_EQ(text.status, c.text.status);
        EXPECT_EQ(text.bytes, c.text.bytes);
        EXPECT_EQ(text.note, c.text.note);
        EXPECT_EQ(text.percent, c.text.percent);
        EXPECT_EQ(text.cancelShown, c.text.cancelShown);
    }
}

// Rounding down means 100% appears only when everything is sent: 178,999,999 of 179,000,000 still
// reads 99%. A total of 0 counts as complete and must not be divided by. The last row is the
// largest 64-bit value, where a plain sent * 100 would wrap to 2^64 - 100 and give 0% instead of
// 100%. The rows with 999 and 1,000 sit on either side of the first grouping comma.
TEST(ProgressBytesUtf8, GroupsTheFiguresAndRoundsThePercentDown) {
    const struct {
        std::uint64_t sent;
        std::uint64_t total;
        const char* text;
    } cases[] = {
        {0, 179000000, "已发送 0 / 179,000,000 字节（0%）"},
        {1789999, 179000000, "已发送 1,789,999 / 179,000,000 字节（0%）"},
        {178999999, 179000000, "已发送 178,999,999 / 179,000,000 字节（99%）"},
        {179000000, 179000000, "已发送 179,000,000 / 179,000,000 字节（100%）"},
        {0, 0, "已发送 0 / 0 字节（100%）"},
        {999, 999, "已发送 999 / 999 字节（100%）"},
        {1'000, 1'000, "已发送 1,000 / 1,000 字节（100%）"},
        {18'446'744'073'709'551'615u, 18'446'744'073'709'551'615u,
         "已发送 18,446,744,073,709,551,615 / 18,446,744,073,709,551,615 字节（100%）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::ProgressBytesUtf8(c.sent, c.total), c.text);
    }
}

}  // namespace
