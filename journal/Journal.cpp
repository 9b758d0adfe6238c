#include "journal/Journal.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "fax/Paths.h"
#include "fax/RegularFile.h"

namespace journal {
namespace {

// The WAL's pages before a commit copies them into the file.
constexpr int kCheckpointPages = 256;

constexpr std::array<std::string_view, 5> kOutcomeNames = {"unknown", "accepted", "refused",
                                                           "failed", "cancelled"};

// The columns every read of a send takes, in SendRecord's order.
constexpr const char* kSendColumns =
    "id, started_ms, document_name, document_path, document_size, content_sha256, "
    "destination, account_serial, gateway_host, batch_id, outcome, job_id, refusal_code, "
    "answer_text, failure_reason, duration_ms, "
    "(SELECT text FROM report_items WHERE send_id = sends.id ORDER BY item_id DESC LIMIT 1)";

SendRecord ReadSend(const Statement& row) {
    SendRecord record;
    record.id = row.Number(0);
    record.intent.startedMs = row.Number(1);
    record.intent.documentName = row.Text(2);
    record.intent.documentPath = row.Text(3);
    record.intent.documentSize = static_cast<std::uint64_t>(row.Number(4));
    record.intent.contentHash = row.Text(5);
    record.intent.destination = row.Text(6);
    record.intent.accountSerial = row.Text(7);
    record.intent.gatewayHost = row.Text(8);
    record.intent.batchId = row.Text(9);
    // A name this build does not know reads as unknown: the gateway may have it.
    record.end.outcome = OutcomeFromName(row.Text(10)).value_or(Outcome::Unknown);
    record.end.jobId = row.Text(11);
    record.end.refusalCode = row.MaybeNumber(12);
    record.end.answerText = row.Text(13);
    record.end.failureReason = row.Text(14);
    record.durationMs = row.MaybeNumber(15);
    record.end.durationMs = record.durationMs.value_or(0);
    record.delivery = row.Text(16);
    return record;
}

ReportItem ReadItem(const Statement& row) {
    ReportItem item;
    item.itemId = row.Number(0);
    item.jobId = row.Text(1);
    item.text = row.Text(2);
    item.receivedMs = row.Number(3);
    item.sendId = row.MaybeNumber(4);
    return item;
}

bool IsBusy(const SqlError& error) {
    const int primary = error.code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Every row of the query, each read by `read`.
template <class Row>
SqlResult<std::vector<Row>> ReadRows(Statement& query, Row (*read)(const Statement&)) {
    std::vector<Row> rows;
    while (true) {
        const SqlResult<bool> row = query.Step();
        if (!row) {
            return fax::Unexpected(row.error());
        }
        if (!*row) {
            return rows;
        }
        rows.push_back(read(query));
    }
}

// The query's first row, if it has one.
SqlResult<std::optional<SendRecord>> ReadFirstSend(Statement& query) {
    const SqlResult<bool> row = query.Step();
    if (!row) {
        return fax::Unexpected(row.error());
    }
    return *row ? std::optional<SendRecord>(ReadSend(query)) : std::nullopt;
}

}  // namespace

std::string_view OutcomeName(Outcome outcome) noexcept {
    return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

std::optional<Outcome> OutcomeFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kOutcomeNames.size(); ++i) {
        if (kOutcomeNames[i] == name) {
            return static_cast<Outcome>(i);
        }
    }
    return std::nullopt;
}

ErrorKind KindOfCode(int code) noexcept {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
            return ErrorKind::Corrupt;
        case SQLITE_NOTADB:
            return ErrorKind::NotADatabase;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorKind::Locked;
        case SQLITE_FULL:
            return ErrorKind::Full;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return ErrorKind::ReadOnly;
        case SQLITE_CANTOPEN:
            return ErrorKind::CannotOpen;
        default:
            return ErrorKind::Other;
    }
}

SqlResult<void> MigrateStep(Database& db, int from) {
    switch (from) {
        case 0:
            return db.Execute(
                "CREATE TABLE sends ("
                " id INTEGER PRIMARY KEY,"
                " started_ms INTEGER NOT NULL,"
                " document_name TEXT NOT NULL,"
                " document_path TEXT NOT NULL,"
                " document_size INTEGER NOT NULL,"
                " content_sha256 TEXT NOT NULL,"
                " destination TEXT NOT NULL,"
                " account_serial TEXT NOT NULL,"
                " gateway_host TEXT NOT NULL,"
                " batch_id TEXT NOT NULL DEFAULT '',"
                " outcome TEXT NOT NULL DEFAULT 'unknown',"
                " job_id TEXT NOT NULL DEFAULT '',"
                " refusal_code INTEGER,"
                " answer_text TEXT NOT NULL DEFAULT '',"
                " failure_reason TEXT NOT NULL DEFAULT '',"
                " duration_ms INTEGER);"
                "CREATE INDEX sends_by_time ON sends (started_ms);"
                "CREATE INDEX sends_by_content ON sends (content_sha256, destination, "
                "started_ms);");
        case 1:
            // Delivery reports came with the sync: kept raw, tied by job id.
            return db.Execute(
                "CREATE TABLE report_items ("
                " id INTEGER PRIMARY KEY,"
                " gateway_host TEXT NOT NULL,"
                " account_serial TEXT NOT NULL,"
                " item_id INTEGER NOT NULL,"
                " job_id TEXT NOT NULL,"
                " text TEXT NOT NULL,"
                " received_ms INTEGER NOT NULL,"
                " send_id INTEGER REFERENCES sends (id),"
                " UNIQUE (gateway_host, account_serial, item_id));"
                "CREATE INDEX report_items_by_send ON report_items (send_id);"
                "CREATE INDEX sends_by_job ON sends (job_id);");
        default:
            return fax::Unexpected(SqlError{SQLITE_ERROR, "no migration from this version"});
    }
}

template <class T>
Result<T> Journal::Rows(SqlResult<T> read) const {
    if (!read) {
        return fax::Unexpected(Fail(read.error()));
    }
    return std::move(*read);
}

Error Journal::Fail(const SqlError& error) const {
    ErrorKind kind = KindOfCode(error.code);
    // SQLite calls some of the system's refusals I/O errors (the shared
    // memory file on a full or read-only disk): the system's word decides.
    if (kind == ErrorKind::Other || kind == ErrorKind::CannotOpen) {
        if (error.systemError == ENOSPC) {
            kind = ErrorKind::Full;
        } else if (error.systemError == EROFS) {
            kind = ErrorKind::ReadOnly;
        }
    }
    return Error{kind, path_, error.message};
}

Result<Journal> Journal::Open(const std::filesystem::path& path, const OpenOptions& options) {
    Journal journal;
    journal.path_ = fax::Utf8Of(path);
    const auto fail = [&journal](ErrorKind kind, std::string detail) {
        return fax::Unexpected(Error{kind, journal.path_, std::move(detail)});
    };
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    if (!existed) {
        const std::filesystem::path folder = path.parent_path();
        if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
            if (!std::filesystem::create_directories(folder, ec) && ec) {
                return fail(KindOfCode(ec == std::errc::no_space_on_device      ? SQLITE_FULL
                                       : ec == std::errc::read_only_file_system ? SQLITE_READONLY
                                                                                : SQLITE_CANTOPEN),
                            ec.message());
            }
            // A folder of our own holds only our journal: nobody else's business.
            (void)fax::MakeOwnerOnly(fax::Utf8Of(folder));
        }
    } else {
        const fax::Expected<fax::RegularFile, fax::FileProblem> file =
            fax::RegularFile::Open(journal.path_);
        if (!file) {
            return fail(file.error().step == fax::FileProblem::Step::NotRegular
                            ? ErrorKind::NotADatabase
                            : ErrorKind::CannotOpen,
                        fax::DescribeError(file.error().error));
        }
        if (!file->OwnedByUser()) {
            return fail(ErrorKind::ForeignOwner, "owned by another user");
        }
        if (file->OpenToOthers()) {
            // An empty file is one another process of ours is creating this
            // moment; it holds nothing yet, so making it owner-only is safe.
            if (file->Size() != 0) {
                return fail(ErrorKind::OpenToOthers, "group or others may access it");
            }
            if (const auto made = fax::MakeOwnerOnly(journal.path_); !made) {
                return fail(ErrorKind::OpenToOthers, fax::DescribeError(made.error()));
            }
        }
    }
    if (const SqlResult<void> opened = journal.db_.Open(journal.path_, true); !opened) {
        return fax::Unexpected(journal.Fail(opened.error()));
    }
    if (!existed) {
        if (const auto made = fax::MakeOwnerOnly(journal.path_); !made) {
            return fail(ErrorKind::CannotOpen, fax::DescribeError(made.error()));
        }
    }
    if (const Result<void> prepared = journal.Prepare(options); !prepared) {
        return fax::Unexpected(prepared.error());
    }
    return journal;
}

Result<void> Journal::Prepare(const OpenOptions& options) {
    db_.SetBusyTimeout(options.busyTimeoutMs);
    if (db_.ReadOnly()) {
        return fax::Unexpected(Error{ErrorKind::ReadOnly, path_, "opened read-only"});
    }
    // Switching to WAL takes a lock the busy handler does not wait on while
    // another process creates the file: retry within the same wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.busyTimeoutMs);
    while (true) {
        const SqlResult<std::string> mode = db_.QueryText("PRAGMA journal_mode=WAL");
        if (mode && *mode == "wal") {
            break;
        }
        const SqlError error =
            mode ? SqlError{SQLITE_READONLY, "journal mode stays " + *mode} : mode.error();
        if (!IsBusy(error) || std::chrono::steady_clock::now() >= deadline) {
            return fax::Unexpected(Fail(error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (const SqlResult<void> sync = db_.Execute("PRAGMA synchronous=NORMAL"); !sync) {
        return fax::Unexpected(Fail(sync.error()));
    }
    // Every send opens and closes the journal. Keeping the WAL file between
    // runs, and leaving checkpoints to its size threshold, spares each run
    // the file's creation (with a sync of its folder), a checkpoint's two
    // syncs and the delete at close; what is in the WAL is as durable.
    int keepWal = 1;
    sqlite3_file_control(db_.Handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keepWal);
    sqlite3_db_config(db_.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The next run's first open reads the whole WAL: keep it small.
    sqlite3_wal_autocheckpoint(db_.Handle(), kCheckpointPages);
    return Migrate();
}

Result<void> Journal::Migrate() {
    const SqlResult<std::int64_t> seen = db_.QueryNumber("PRAGMA user_version");
    if (!seen) {
        return fax::Unexpected(Fail(seen.error()));
    }
    if (*seen > kSchemaVersion) {
        return fax::Unexpected(
            Error{ErrorKind::TooNew, path_, "schema version " + std::to_string(*seen)});
    }
    if (*seen == kSchemaVersion) {
        return {};
    }
    Transaction transaction(db_);
    if (const SqlResult<void> begun = transaction.Begin(); !begun) {
        return fax::Unexpected(Fail(begun.error()));
    }
    // Another process may have migrated while this one waited for the lock.
    const SqlResult<std::int64_t> version = db_.QueryNumber("PRAGMA user_version");
    if (!version) {
        return fax::Unexpected(Fail(version.error()));
    }
    for (int from = static_cast<int>(*version); from < kSchemaVersion; ++from) {
        if (const SqlResult<void> step = MigrateStep(db_, from); !step) {
            return fax::Unexpected(Fail(step.error()));
        }
    }
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
    if (const SqlResult<void> set = db_.Execute(setVersion.c_str()); !set) {
        return fax::Unexpected(Fail(set.error()));
    }
    if (const SqlResult<void> committed = transaction.Commit(); !committed) {
        return fax::Unexpected(Fail(committed.error()));
    }
    return {};
}

Result<std::int64_t> Journal::RecordIntent(const SendIntent& intent) {
    // The intent is the promise that nothing goes out unrecorded: this one
    // commit is synced in full; the rest may wait for the next checkpoint.
    if (const SqlResult<void> full = db_.Execute("PRAGMA synchronous=FULL"); !full) {
        return fax::Unexpected(Fail(full.error()));
    }
    // A checkpoint is left to the end's commit, after the send.
    sqlite3_wal_autocheckpoint(db_.Handle(), 0);
    Result<std::int64_t> result = [&]() -> Result<std::int64_t> {
        Transaction transaction(db_);
        if (const SqlResult<void> begun = transaction.Begin(); !begun) {
            return fax::Unexpected(Fail(begun.error()));
        }
        Statement insert(db_,
                         "INSERT INTO sends (started_ms, document_name, document_path, "
                         "document_size, content_sha256, destination, account_serial, "
                         "gateway_host, batch_id, outcome) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unknown')");
        insert.Bind(1, intent.startedMs);
        insert.Bind(2, std::string_view(intent.documentName));
        insert.Bind(3, std::string_view(intent.documentPath));
        insert.Bind(4, static_cast<std::int64_t>(intent.documentSize));
        insert.Bind(5, std::string_view(intent.contentHash));
        insert.Bind(6, std::string_view(intent.destination));
        insert.Bind(7, std::string_view(intent.accountSerial));
        insert.Bind(8, std::string_view(intent.gatewayHost));
        insert.Bind(9, std::string_view(intent.batchId));
        if (const SqlResult<void> ran = insert.Run(); !ran) {
            return fax::Unexpected(Fail(ran.error()));
        }
        const std::int64_t id = db_.LastInsertId();
        if (const SqlResult<void> committed = transaction.Commit(); !committed) {
            return fax::Unexpected(Fail(committed.error()));
        }
        return id;
    }();
    (void)db_.Execute("PRAGMA synchronous=NORMAL");
    sqlite3_wal_autocheckpoint(db_.Handle(), kCheckpointPages);
    return result;
}

Result<void> Journal::RecordEnd(std::int64_t id, const SendEnd& end) {
    Transaction transaction(db_);
    if (const SqlResult<void> begun = transaction.Begin(); !begun) {
        return fax::Unexpected(Fail(begun.error()));
    }
    Statement update(db_,
                     "UPDATE sends SET outcome = ?2, job_id = ?3, refusal_code = ?4, "
                     "answer_text = ?5, failure_reason = ?6, duration_ms = ?7 WHERE id = ?1");
    update.Bind(1, id);
    update.Bind(2, OutcomeName(end.outcome));
    update.Bind(3, std::string_view(end.jobId));
    update.Bind(4, end.refusalCode);
    update.Bind(5, std::string_view(end.answerText));
    update.Bind(6, std::string_view(end.failureReason));
    update.Bind(7, end.durationMs);
    if (const SqlResult<void> ran = update.Run(); !ran) {
        return fax::Unexpected(Fail(ran.error()));
    }
    if (db_.Changes() != 1) {
        return fax::Unexpected(Error{ErrorKind::Other, path_, "no send " + std::to_string(id)});
    }
    if (const SqlResult<void> committed = transaction.Commit(); !committed) {
        return fax::Unexpected(Fail(committed.error()));
    }
    return {};
}

Result<std::optional<SendRecord>> Journal::FindDuplicate(std::string_view contentHash,
                                                         std::string_view destination, int hours,
                                                         std::int64_t nowMs) {
    if (hours <= 0) {
        return std::optional<SendRecord>();
    }
    const std::string sql = std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE content_sha256 = ?1 AND destination = ?2"
                            " AND started_ms >= ?3 AND outcome IN ('accepted', 'unknown')"
                            " ORDER BY started_ms DESC, id DESC LIMIT 1";
    Statement query(db_, sql.c_str());
    query.Bind(1, contentHash);
    query.Bind(2, destination);
    query.Bind(3, nowMs - std::int64_t{hours} * 3600 * 1000);
    return Rows(ReadFirstSend(query));
}

Result<std::vector<SendRecord>> Journal::List(const ListFilter& filter) {
    const std::string sql = std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE started_ms >= ?1 AND (?2 IS NULL OR outcome = ?2)"
                            " AND (?3 = '' OR instr(document_name, ?3) OR instr(document_path, ?3)"
                            " OR instr(destination, ?3) OR instr(job_id, ?3))"
                            " ORDER BY started_ms DESC, id DESC LIMIT ?4";
    Statement query(db_, sql.c_str());
    query.Bind(1, filter.sinceMs.value_or(INT64_MIN));
    if (filter.outcome) {
        query.Bind(2, OutcomeName(*filter.outcome));
    } else {
        query.BindNull(2);
    }
    query.Bind(3, std::string_view(filter.text));
    query.Bind(4, filter.limit.value_or(-1));
    return Rows(ReadRows(query, &ReadSend));
}

Result<std::optional<SendRecord>> Journal::Get(std::int64_t id) {
    const std::string sql = std::string("SELECT ") + kSendColumns + " FROM sends WHERE id = ?1";
    Statement query(db_, sql.c_str());
    query.Bind(1, id);
    return Rows(ReadFirstSend(query));
}

Result<std::int64_t> Journal::HighestReportItem(std::string_view gatewayHost,
                                                std::string_view accountSerial) {
    Statement query(db_,
                    "SELECT coalesce(max(item_id), 0) FROM report_items"
                    " WHERE gateway_host = ?1 AND account_serial = ?2");
    query.Bind(1, gatewayHost);
    query.Bind(2, accountSerial);
    const SqlResult<bool> row = query.Step();
    if (!row) {
        return fax::Unexpected(Fail(row.error()));
    }
    return query.Number(0);
}

Result<int> Journal::KeepReportItems(std::string_view gatewayHost, std::string_view accountSerial,
                                     const std::vector<ReportItem>& items) {
    Transaction transaction(db_);
    if (const SqlResult<void> begun = transaction.Begin(); !begun) {
        return fax::Unexpected(Fail(begun.error()));
    }
    // An item ties to the latest send through this gateway that got its id.
    Statement insert(db_,
                     "INSERT OR IGNORE INTO report_items"
                     " (gateway_host, account_serial, item_id, job_id, text, received_ms, send_id)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                     " (SELECT id FROM sends WHERE job_id = ?4 AND ?4 <> ''"
                     "  AND gateway_host = ?1 AND outcome = 'accepted' ORDER BY id DESC LIMIT 1))");
    int added = 0;
    for (const ReportItem& item : items) {
        insert.Reset();
        insert.Bind(1, gatewayHost);
        insert.Bind(2, accountSerial);
        insert.Bind(3, item.itemId);
        insert.Bind(4, std::string_view(item.jobId));
        insert.Bind(5, std::string_view(item.text));
        insert.Bind(6, item.receivedMs);
        if (const SqlResult<void> ran = insert.Run(); !ran) {
            return fax::Unexpected(Fail(ran.error()));
        }
        added += db_.Changes();
    }
    if (const SqlResult<void> committed = transaction.Commit(); !committed) {
        return fax::Unexpected(Fail(committed.error()));
    }
    return added;
}

Result<std::vector<ReportItem>> Journal::ReportsFor(std::int64_t sendId) {
    Statement query(db_,
                    "SELECT item_id, job_id, text, received_ms, send_id FROM report_items"
                    " WHERE send_id = ?1 ORDER BY item_id");
    query.Bind(1, sendId);
    return Rows(ReadRows(query, &ReadItem));
}

Result<std::vector<ReportItem>> Journal::UnmatchedReports() {
    Statement query(db_,
                    "SELECT item_id, job_id, text, received_ms, send_id FROM report_items"
                    " WHERE send_id IS NULL ORDER BY item_id");
    return Rows(ReadRows(query, &ReadItem));
}

}  // namespace journal
