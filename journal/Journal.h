#pragma once
// The transmission journal: one row per send, written as an intent before
// the first byte goes out and completed with the outcome afterwards, and
// the gateway's delivery report items beside them. Values and kinds only;
// each front end words them for its user.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fax/Expected.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"
#include "journal/Database.h"
#include "journal/Store.h"

namespace journal {

/// The schema this build writes; older files are migrated on open.
inline constexpr int kSchemaVersion = 3;
/// The duplicate window when the settings do not change it.
inline constexpr int kDefaultDuplicateWindowHours = fax::kDefaultDuplicateWindowHours;

/// A send's outcome. Unknown is a row whose intent was written and whose
/// outcome never was: the process or the machine stopped mid-send, so the
/// gateway may have the fax.
enum class Outcome { Unknown, Accepted, Refused, Failed, Cancelled };

/// "unknown", "accepted", "refused", "failed", "cancelled".
std::string_view OutcomeName(Outcome outcome) noexcept;
/// The outcome named by OutcomeName's text, else nothing.
std::optional<Outcome> OutcomeFromName(std::string_view name) noexcept;

/// What is known before the first byte goes out.
struct SendIntent {
    std::int64_t startedMs = 0;  ///< UTC, milliseconds since 1970
    std::string documentName;
    std::string documentPath;  ///< absolute, UTF-8
    std::uint64_t documentSize = 0;
    std::string contentHash;  ///< fax::ContentHash's "kind:hex"
    std::string destination;
    std::string accountSerial;  ///< never the password or the digest
    std::string gatewayHost;
    std::string batchId;  ///< empty for a send to one number
};

/// How the send ended.
struct SendEnd {
    Outcome outcome = Outcome::Failed;
    std::string jobId{};                        ///< Accepted
    std::optional<std::int64_t> refusalCode{};  ///< Refused
    std::string answerText{};                   ///< cleaned and bounded by the caller
    std::string failureReason{};                ///< Failed
    std::int64_t durationMs = 0;
};

/// One row as stored.
struct SendRecord {
    std::int64_t id = 0;
    SendIntent intent;
    SendEnd end;  ///< outcome Unknown while the row is pending
    std::optional<std::int64_t> durationMs;
    std::string delivery;  ///< the latest report item's text tied to it, if any
};

/// One item of the gateway's delivery report, kept raw.
struct ReportItem {
    std::int64_t itemId = 0;  ///< the gateway's own, increasing id
    std::string jobId;
    std::string text;  ///< the gateway's own words
    std::int64_t receivedMs = 0;
    std::optional<std::int64_t> sendId;  ///< the send it ties to, if any
};

struct ListFilter {
    std::optional<std::int64_t> sinceMs;
    std::optional<Outcome> outcome;
    std::string text;  ///< found in the document's name or path, the number or the id
    std::optional<std::int64_t> limit;
    std::string batchId{};  ///< only the rows of this batch when not empty
};

class Journal {
  public:
    /// Opens the journal at `path`, creating it (owner-only, and its folder
    /// when missing) if it does not exist, and migrating an older schema.
    /// Refuses a file that another user owns or others may access, that is
    /// read-only, damaged or not a database, or that stays locked beyond the
    /// wait. Never changes or removes a file it refuses.
    static Result<Journal> Open(const std::filesystem::path& path, const OpenOptions& options = {});

    /// Writes the intent and makes it durable (a full sync) before it
    /// returns: the row's id.
    Result<std::int64_t> RecordIntent(const SendIntent& intent);
    /// Completes row `id` with how the send ended.
    Result<void> RecordEnd(std::int64_t id, const SendEnd& end);

    /// The latest earlier send of the same content to the same number that
    /// was accepted or whose outcome is unknown, started within `hours`
    /// before `nowMs`; nothing when there is none or `hours` is 0. Rows
    /// kept under an older kind of hash are compared with `document.bytes`
    /// hashed that way, which is done only when such a row is in the window.
    Result<std::optional<SendRecord>> FindDuplicate(const fax::DocumentFacts& document,
                                                    std::string_view destination, int hours,
                                                    std::int64_t nowMs);

    /// Rows matching the filter, newest first.
    Result<std::vector<SendRecord>> List(const ListFilter& filter);
    /// Row `id`, or nothing.
    Result<std::optional<SendRecord>> Get(std::int64_t id);

    /// The highest report item id kept for this gateway and account (0 if none).
    Result<std::int64_t> HighestReportItem(std::string_view gatewayHost,
                                           std::string_view accountSerial);
    /// Keeps the items (ones already kept are skipped), ties each to the
    /// send of this gateway whose job id it carries, and returns how many
    /// were new.
    Result<int> KeepReportItems(std::string_view gatewayHost, std::string_view accountSerial,
                                const std::vector<ReportItem>& items);
    /// The items tied to send `sendId`, oldest first.
    Result<std::vector<ReportItem>> ReportsFor(std::int64_t sendId);
    /// The items that tie to no send, oldest first.
    Result<std::vector<ReportItem>> UnmatchedReports();

    const std::string& Path() const noexcept { return path_; }

  private:
    Journal() = default;
    Error Fail(const SqlError& error) const;
    /// Before a commit other than an intent's: a long WAL is copied, so
    /// that the commit starts it over.
    void KeepWalShort() noexcept;
    /// What was read, or its failure as the journal's error.
    template <class T>
    Result<T> Rows(SqlResult<T> read) const;

    Database db_;
    std::string path_;
    /// The WAL's frames after the last commit; where SQLite's hook writes,
    /// so it stays put when the journal moves.
    std::unique_ptr<int> walFrames_;
};

/// Migrations: the step from schema version `from` to `from + 1`, run in
/// one transaction. Exposed for the migration test.
SqlResult<void> MigrateStep(Database& db, int from);

}  // namespace journal
