#pragma once
// The 传真记录 window's logic, for both views: its rows (newest first) with
// a text and an outcome filter, their Chinese texts, the CSV export, the
// resend check, and the questions the window asks around a send.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fax/ServiceSettings.h"
#include "journal/Journal.h"

namespace app {

/// The table's column titles: 时间, 文件, 号码, 结果, 编号, 送达.
const std::vector<std::string>& JournalColumns();

/// The outcome as the window words it; unknown says to check the reports.
std::string OutcomeText(journal::Outcome outcome);

/// Whether the row is marked (refused, failed or unknown).
bool IsMarked(const journal::SendRecord& row);

/// A row's cells in JournalColumns' order: local time, document name,
/// number, outcome text, the job id or refusal code, the delivery report.
std::vector<std::string> JournalCells(const journal::SendRecord& row);

/// UTC milliseconds as local "YYYY-MM-DD HH:MM:SS".
std::string LocalTimeText(std::int64_t utcMs);

/// How many rows the window reads at first; more are read as it scrolls.
inline constexpr std::int64_t kJournalFirstRows = 500;

/// The rows the window shows, loaded from the journal a part at a time, so
/// a long journal opens at once.
class JournalModel {
  public:
    /// Reads the first `limit` rows matching `text` (in the name, path,
    /// number or id) and `outcome` (all when nothing), newest first.
    journal::Result<void> Load(journal::Journal& store, const std::string& text,
                               std::optional<journal::Outcome> outcome,
                               std::int64_t limit = kJournalFirstRows);
    /// True when the last read may have left older rows out.
    bool MayHaveMore() const noexcept;
    /// Reads with the same filters and four times the rows; the rows already
    /// shown stay first.
    journal::Result<void> LoadMore(journal::Journal& store);
    const std::vector<journal::SendRecord>& Rows() const noexcept { return rows_; }
    /// Where the row with `id` is among those read; none when it is not.
    std::optional<std::size_t> IndexOf(std::int64_t id) const noexcept;
    /// Every row matching the same filters, read or not yet, as JournalCsv.
    journal::Result<std::string> Csv(journal::Journal& store) const;

  private:
    std::vector<journal::SendRecord> rows_;
    std::string text_;
    std::optional<journal::Outcome> outcome_;
    std::int64_t limit_ = kJournalFirstRows;
};

/// The rows as CSV for spreadsheet programs: UTF-8 with a byte order mark,
/// the column titles first, CRLF line ends, fields quoted where needed.
std::string JournalCsv(const std::vector<journal::SendRecord>& rows);

/// What 再次发送 finds about the row's file now.
enum class ResendCheck {
    Same,     ///< the same bytes as when it was sent
    Changed,  ///< other bytes: ask before sending
    Missing,  ///< it cannot be read any more
};
/// Compares the file at the row's path with the hash it was sent with.
ResendCheck CheckResend(const journal::SendRecord& row);

/// Whether 再次发送 of `row` goes ahead: a file that cannot be read is told
/// with `tell` (no), one changed since is asked about with `ask` (its
/// default No), the same file goes.
bool ConfirmResend(const journal::SendRecord& row,
                   const std::function<void(const std::string& text)>& tell,
                   const std::function<bool(const std::string& question)>& ask);

/// The folder of the row's document, for 打开所在文件夹.
std::filesystem::path DocumentFolder(const journal::SendRecord& row);

/// The question when the file changed since the row's send.
std::string ResendChangedQuestion(const journal::SendRecord& row);

/// The duplicate question: the earlier send's time, number and id; the
/// window's default answer is not to send.
std::string DuplicateQuestion(const journal::SendRecord& earlier, int hours);

/// Why the journal cannot be used: the file, why, and what to do.
std::string JournalUnavailableText(const journal::Error& error);

/// The question when the journal cannot be used: JournalUnavailableText and
/// whether to send without recording.
std::string JournalUnavailableQuestion(const journal::Error& error);

/// The sentence added to the box at a send's end when the journal could
/// not record that end, so its row stays "结果未知": for the one send when
/// `numbers` is empty, else naming the batch's numbers concerned.
std::string EndUnrecordedUtf8(const std::vector<std::string>& numbers);

/// What 再次发送 says when the row's file cannot be read any more.
std::string ResendMissingText(const journal::SendRecord& row);

/// The status line's words for delivery report items that tie to no send
/// of this journal (faxes sent from elsewhere); empty for none.
std::string UnmatchedReportsText(const std::vector<journal::ReportItem>& items);

/// Runs the delivery reports' sync for the journal at `journal` with
/// `settings` and words how it went. It waits for the gateway: run it off
/// the window's thread.
std::string SyncJournal(const std::filesystem::path& journal, const fax::ServiceSettings& settings);

/// The outcome filter's choices: all, then each outcome.
const std::vector<std::pair<std::string, std::optional<journal::Outcome>>>& OutcomeChoices();

}  // namespace app
