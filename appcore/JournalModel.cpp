/*
 * Loads journal rows through a filter, formats them for the table and for CSV, and words the
 * messages about resending, duplicates and journal trouble. JournalModel keeps its rows together
 * with the filter that fetched them, so LoadMore and Csv can repeat the last successful Load. A
 * resend passes through CheckResend, which hashes the file again, and ConfirmResend, which turns
 * the result into a message, a question or a silent yes. SyncJournal works apart from the model,
 * so rows already loaded stay as they were until the next Load.
 */
#include "appcore/JournalModel.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <new>

#include "appcore/CallText.h"
#include "appcore/WindowText.h"
#include "fax/ContentHash.h"
#include "fax/Paths.h"
#include "fax/SendCommand.h"
#include "journal/SendLog.h"
#include "journalsync/Sync.h"

namespace app {
namespace {

std::string IdText(const journal::SendRecord& row) {
    // A refusal code wins over the job id. The test is for presence, not value, so a code of 0 is
    // shown as "0".
    return row.end.refusalCode ? std::to_string(*row.end.refusalCode) : row.end.jobId;
}

}  // namespace

// The order must match JournalCells: the CSV pairs headings and cells by position alone.
const std::vector<std::string>& JournalColumns() {
    static const std::vector<std::string> columns = {"时间", "文件", "号码",
                                                     "结果", "编号", "送达"};
    return columns;
}

std::string OutcomeText(journal::Outcome outcome) {
    switch (outcome) {
        case journal::Outcome::Accepted:
            return "已受理";
        case journal::Outcome::Refused:
            return "被拒绝";
        case journal::Outcome::Failed:
            return "发送失败";
        case journal::Outcome::Cancelled:
            return "已取消";
        // Unknown leaves the switch so that a value outside the enum gets the same cautious text.
        case journal::Outcome::Unknown:
            break;
    }
    return "结果未知（请先查看状态报告）";
}

bool IsMarked(const journal::SendRecord& row) {
    return row.end.outcome == journal::Outcome::Refused ||
           row.end.outcome == journal::Outcome::Failed ||
           row.end.outcome == journal::Outcome::Unknown;
}

std::string LocalTimeText(std::int64_t utcMs) {
    // The division drops the milliseconds: 1999 becomes second 1.
    const auto seconds = static_cast<std::time_t>(utcMs / 1000);
    // The window formats on its one thread: std::localtime's buffer is safe.
    const std::tm* local = std::localtime(&seconds);
    // A time the library cannot convert is shown as plain seconds since the epoch instead of
    // failing the row.
    if (local == nullptr) {
        return std::to_string(utcMs / 1000);
    }
    char text[32];
    // strftime returns the length written, 19 for a four-digit year, or 0 if the buffer were too
    // small, which gives an empty string.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local));
}

std::vector<std::string> JournalCells(const journal::SendRecord& row) {
    return {LocalTimeText(row.intent.startedMs),
            row.intent.documentName,
            row.intent.destination,
            OutcomeText(row.end.outcome),
            IdText(row),
            row.delivery};
}

journal::Result<void> JournalModel::Load(journal::Journal& store, const std::string& text,
                                         std::optional<journal::Outcome> outcome,
                                         std::int64_t limit) {
    journal::ListFilter filter;
    filter.text = text;
    filter.outcome = outcome;
    filter.limit = limit;
    auto rows = store.List(filter);
    // Returning before any member is assigned leaves the old rows and their filter in step after a
    // failed read.
    if (!rows) {
        return fax::Unexpected(rows.error());
    }
    rows_ = std::move(*rows);
    text_ = text;
    outcome_ = outcome;
    limit_ = limit;
    return {};
}

bool JournalModel::MayHaveMore() const noexcept {
    // A full page is only a hint: with a limit of 200 and exactly 200 matching rows this is true
    // although nothing more will come.
    return static_cast<std::int64_t>(rows_.size()) >= limit_;
}

// The index holds until the next Load replaces the rows; an id the filter leaves out gives
// nullopt.
std::optional<std::size_t> JournalModel::IndexOf(std::int64_t id) const noexcept {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [id](const journal::SendRecord& row) { return row.id == id; });
    if (found == rows_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - rows_.begin());
}

journal::Result<void> JournalModel::LoadMore(journal::Journal& store) {
    // The copy keeps Load's parameter from referring to text_, which Load itself assigns.
    const std::string text = text_;
    // Reads again from the start with four times the limit, 100 becoming 400, and does not append,
    // so indexes must be looked up anew.
    return Load(store, text, outcome_, limit_ * 4);
}

journal::Result<std::string> JournalModel::Csv(journal::Journal& store) const {
    // A separate model fetches every match, not just the page loaded, while the rows and limit on
    // display stay untouched.
    JournalModel all;
    if (auto loaded = all.Load(store, text_, outcome_, std::numeric_limits<std::int64_t>::max());
        !loaded) {
        return fax::Unexpected(loaded.error());
    }
    return JournalCsv(all.Rows());
}

std::string JournalCsv(const std::vector<journal::SendRecord>& rows) {
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
    // text.
    std::string out = "\xEF\xBB\xBF";
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out += (i == 0 ? "" : ",") + journal::CsvField(cells[i]);
        }
        out += "\r\n";
    };
    line(JournalColumns());
    for (const journal::SendRecord& row : rows) {
        line(JournalCells(row));
    }
    return out;
}

ResendCheck CheckResend(const journal::SendRecord& row) {
    // Hashed the way the row was, so a row from before XXH3 compares too; a
    // kind this build does not know can only be told as changed.
    const std::optional<fax::HashKind> kind = fax::KindOfHash(row.intent.contentHash);
    // An unknown hash kind still gets a usable hasher, so the file is read all the same and a
    // missing one is told as Missing, not Changed.
    fax::ContentHash hash(kind.value_or(fax::kContentHashKind));
    const fax::DocumentRead read = fax::ReadDocument(
        row.intent.documentPath, fax::kDefaultMaxDocumentBytes, &fax::ReadFromFile,
        [&hash](std::string_view chunk) { hash.Update(chunk); });
    // Any failed read counts as Missing, not only an absent file, which is why the message speaks
    // of both.
    if (!read) {
        return ResendCheck::Missing;
    }
    // `kind` is tested first, so a hash made with the fallback kind is never compared with a row
    // of an unknown kind.
    return kind && hash.Finish() == row.intent.contentHash ? ResendCheck::Same
                                                           : ResendCheck::Changed;
}

// The callbacks are used at most once: `tell` for a missing file, `ask` for a changed one, neither
// when the content is the same.
bool ConfirmResend(const journal::SendRecord& row,
                   const std::function<void(const std::string& text)>& tell,
                   const std::function<bool(const std::string& question)>& ask) {
    switch (CheckResend(row)) {
        case ResendCheck::Missing:
            tell(ResendMissingText(row));
            return false;
        case ResendCheck::Changed:
            return ask(ResendChangedQuestion(row));
        case ResendCheck::Same:
            break;
    }
    return true;
}

std::filesystem::path DocumentFolder(const journal::SendRecord& row) {
    // A path recorded as a bare file name has no parent, so the result is then empty.
    return fax::PathFromUtf8(row.intent.documentPath).parent_path();
}

std::string ResendChangedQuestion(const journal::SendRecord& row) {
    return "文件“" + row.intent.documentPath + "”在 " + LocalTimeText(row.intent.startedMs) +
           " 发送后已被修改。\n\n要把修改后的文件发送到 " + row.intent.destination + "吗？";
}

std::string DuplicateQuestion(const journal::SendRecord& earlier, int hours) {
    std::string what = "同一文件“" + earlier.intent.documentName + "”已于 " +
                       LocalTimeText(earlier.intent.startedMs) + " 发送到 " +
                       earlier.intent.destination;
    // As in the batch question, anything not Accepted reads as unknown, so a refused or failed row
    // does not belong here.
    if (earlier.end.outcome == journal::Outcome::Accepted) {
        what += "，编号 " + JobIdInBriefUtf8(earlier.end.jobId) + "。";
    } else {
        what += "，但结果未知：网关可能已收到。请先在传真记录中刷新状态报告。";
    }
    return what + "\n\n这是 " + std::to_string(hours) +
           " 小时内的第二次发送，可能会重复计费。仍要再次发送吗？";
}

std::string JournalUnavailableText(const journal::Error& error) {
    const std::string file = "“" + error.path + "”";
    // The journal's place is fixed (no setting names it): moving a bad file
    // aside is what lets the next send make a fresh one there.
    const std::string moveAside = "请把它移到别处或改名，下次发送时会在原处新建记录文件。";
    switch (error.kind) {
        case journal::ErrorKind::Corrupt:
            return "传真记录文件" + file + "已损坏。" + moveAside;
        case journal::ErrorKind::NotADatabase:
            return file + "不是传真记录文件。" + moveAside;
        case journal::ErrorKind::Locked:
            return "传真记录文件" + file +
                   "被其他程序长时间占用。请等其他正在发送传真或查看记录的程序结束后再试。";
        case journal::ErrorKind::Full:
            return "传真记录文件" + file + "所在的磁盘已满。请删除不需要的文件，释放空间后再试。";
        case journal::ErrorKind::ReadOnly:
            return "传真记录文件" + file +
                   "无法写入（文件或磁盘为只读）。请去掉该文件的只读属性，并确认它所在的文件夹和磁盘可以写入，然后再试。";
        case journal::ErrorKind::ForeignOwner:
            return "传真记录文件" + file + "属于其他用户。" + moveAside;
        case journal::ErrorKind::OpenToOthers:
            return "传真记录文件" + file +
                   "可被其他用户读取。请把它的权限改为只有您本人可以读写，然后再试。";
        case journal::ErrorKind::TooNew:
            return "传真记录文件" + file +
                   "由更新版本的本程序写入。请改用那个版本；若要在本版本中继续，" + moveAside;
        case journal::ErrorKind::CannotOpen:
        // The system's own words are added only for these kinds; the others already name a cause
        // and a remedy.
        case journal::ErrorKind::Other:
            break;
    }
    return "无法使用传真记录文件" + file + "。请确认它所在的文件夹存在并且可以写入，然后再试。" +
           SystemWordsUtf8(error.detail);
}

std::string JournalUnavailableQuestion(const journal::Error& error) {
    return JournalUnavailableText(error) + "\n\n要不记录就发送这份传真吗？";
}

std::string EndUnrecordedUtf8(const std::vector<std::string>& numbers) {
    std::string which = "这次发送的";
    std::string rows = "这一行";
    // An empty list means a single send, which needs no number. Two numbers A and B give "发往 A、B
    // 的" and the plural "这些行".
    if (!numbers.empty()) {
        which = "发往 ";
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            which += (i == 0 ? "" : "、") + numbers[i];
        }
        which += " 的";
        rows = numbers.size() == 1 ? "这一行" : "这些行";
    }
    return "另外，传真记录没能记下" + which + "结果，记录中" + rows + "会显示为“" +
           OutcomeText(journal::Outcome::Unknown) + "”；请以这里所说的结果为准。";
}

std::string ResendMissingText(const journal::SendRecord& row) {
    return "文件“" + row.intent.documentPath +
           "”已不存在或无法读取，无法再次发送。请找到该文件后在主窗口中选择它发送。";
}

std::string UnmatchedReportsText(const std::vector<journal::ReportItem>& items) {
    if (items.empty()) {
        return {};
    }
    std::string text =
        "其他来源的回执（" + std::to_string(items.size()) + " 条，与本机的发送记录都对不上）：";
    // The latest few; the rest are in faxjournal's list.
    const std::size_t shown = std::min<std::size_t>(items.size(), 3);
    // With 5 items `shown` is 3 and the loop starts at index 2, where i + shown equals 5, so only
    // that first entry goes without a separator.
    for (std::size_t i = items.size() - shown; i < items.size(); ++i) {
        text += (i + shown == items.size() ? "" : "；") + items[i].text;
    }
    return text;
}

std::string SyncJournal(const std::filesystem::path& journal,
                        const fax::ServiceSettings& settings) {
    journal::Result<journal::Journal> store = journal::Journal::Open(journal);
    if (!store) {
        return JournalUnavailableText(store.error());
    }
    const auto synced = journalsync::Sync(*store, settings);
    if (!synced) {
        // The journal can fail during the sync as well as on opening. That is told first, since
        // the text further down blames the gateway and the network.
        if (synced.error().journal) {
            return JournalUnavailableText(*synced.error().journal);
        }
        const journalsync::SyncProblem& problem = synced.error();
        return "无法从网关取得状态报告（" +
               (problem.call ? CallProblemUtf8(*problem.call) : problem.message) +
               "）。请检查网络和设置后再按“刷新”。";
    }
    return "状态报告已更新：新回执 " + std::to_string(synced->added) + " 条。";
}

const std::vector<std::pair<std::string, std::optional<journal::Outcome>>>& OutcomeChoices() {
    using journal::Outcome;
    // The labels come from OutcomeText, so the filter and the result column use the same words. An
    // empty optional stands for no filter.
    static const std::vector<std::pair<std::string, std::optional<Outcome>>> choices = {
        {"全部结果", std::nullopt},
        {OutcomeText(Outcome::Accepted), Outcome::Accepted},
        {OutcomeText(Outcome::Refused), Outcome::Refused},
        {OutcomeText(Outcome::Failed), Outcome::Failed},
        {OutcomeText(Outcome::Unknown), Outcome::Unknown},
        {OutcomeText(Outcome::Cancelled), Outcome::Cancelled},
    };
    return choices;
}

}  // namespace app
