#include "journal/Journal.h"

#include <array>
#include <utility>

#include "fax/ContentHash.h"
#include "fax/Paths.h"

namespace journal {
namespace {

// The WAL's frames before they are copied into the file and the WAL starts over.
constexpr int kCheckpointFrames = 64;

int CountWalFrames(void* frames, sqlite3* /*db*/, const char* /*schema*/, int count) {
    *static_cast<int*>(frames) = count;
    return SQLITE_OK;
}

constexpr std::array<std::string_view, 5> kOutcomeNames = {"unknown", "accepted", "refused",
                                                           "failed", "cancelled"};

// The columns every read of a send takes, in SendRecord's order.
constexpr const char* kSendColumns =
    "id, started_ms, document_name, document_path, document_size, content_hash, "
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
        case 2:
            // The content hash became XXH3 and names its kind; the rows
            // before it keep their SHA-256, named so.
            return db.Execute(
                "ALTER TABLE sends RENAME COLUMN content_sha256 TO content_hash;"
                "UPDATE sends SET content_hash = 'sha256:' || content_hash;");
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
    return StoreError(path_, error);
}

Result<Journal> Journal::Open(const std::filesystem::path& path, const OpenOptions& options) {
    Journal journal;
    journal.path_ = fax::Utf8Of(path);
    if (const Result<void> opened =
            OpenStore(journal.db_, path, Schema{kSchemaVersion, MigrateStep}, options);
        !opened) {
        return fax::Unexpected(opened.error());
    }
    // Each send opens and closes the journal (the phone book, which may
    // roam as one file, does not keep its WAL). Keeping the WAL file between
    // runs, and leaving checkpoints to its size threshold, spares each run
    // the file's creation (with a sync of its folder), a checkpoint's two
    // syncs and the delete at close; what is in the WAL is as durable.
    int keepWal = 1;
    sqlite3_file_control(journal.db_.Handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keepWal);
    sqlite3_db_config(journal.db_.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Replaces SQLite's own checkpoint after each commit (see KeepWalShort).
    journal.walFrames_ = std::make_unique<int>(0);
    sqlite3_wal_hook(journal.db_.Handle(), &CountWalFrames, journal.walFrames_.get());
    return journal;
}

void Journal::KeepWalShort() noexcept {
    // Each run's first open reads and checks the WAL's frames up to the
    // first of an earlier round. Only a connection that saw the copy starts
    // the WAL over, with its next commit: with one process per send, a copy
    // after the last commit left the WAL growing with every send. Started
    // over, the file is written over in place, which syncs faster than a
    // file that grows.
    if (*walFrames_ >= kCheckpointFrames) {
        db_.CheckpointWithoutWaiting();
        *walFrames_ = 0;
    }
}

Result<std::int64_t> Journal::RecordIntent(const SendIntent& intent) {
    // The intent is the promise that nothing goes out unrecorded: this one
    // commit is synced in full; the rest may wait for the next checkpoint.
    if (const SqlResult<void> full = db_.Execute("PRAGMA synchronous=FULL"); !full) {
        return fax::Unexpected(Fail(full.error()));
    }
    // A checkpoint is left to the end's commit, after the send.
    Result<std::int64_t> result = [&]() -> Result<std::int64_t> {
        Transaction transaction(db_);
        if (const SqlResult<void> begun = transaction.Begin(); !begun) {
            return fax::Unexpected(Fail(begun.error()));
        }
        Statement insert(db_,
                         "INSERT INTO sends (started_ms, document_name, document_path, "
                         "document_size, content_hash, destination, account_serial, "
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
    return result;
}

Result<void> Journal::RecordEnd(std::int64_t id, const SendEnd& end) {
    KeepWalShort();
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

Result<std::optional<SendRecord>> Journal::FindDuplicate(const fax::DocumentFacts& document,
                                                         std::string_view destination, int hours,
                                                         std::int64_t nowMs) {
    if (hours <= 0) {
        return std::optional<SendRecord>();
    }
    const std::int64_t sinceMs = nowMs - std::int64_t{hours} * 3600 * 1000;
    // Rows from before XXH3 hold SHA-256: the document is hashed that way
    // too, but only while such a row is in the window.
    std::optional<std::string> older;
    constexpr fax::HashKind kOlder = fax::HashKind::Sha256;
    if (fax::KindOfHash(document.contentHash) != kOlder) {
        Statement probe(db_,
                        "SELECT 1 FROM sends WHERE destination = ?1 AND started_ms >= ?2"
                        " AND outcome IN ('accepted', 'unknown')"
                        " AND substr(content_hash, 1, length(?3)) = ?3 LIMIT 1");
        const std::string prefix = std::string(fax::HashKindName(kOlder)) + ":";
        probe.Bind(1, destination);
        probe.Bind(2, sinceMs);
        probe.Bind(3, std::string_view(prefix));
        const SqlResult<bool> found = probe.Step();
        if (!found) {
            return fax::Unexpected(Fail(found.error()));
        }
        if (*found) {
            older = fax::HashContent(kOlder, document.bytes);
        }
    }
    const std::string sql = std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE content_hash IN (?1, ?4) AND destination = ?2"
                            " AND started_ms >= ?3 AND outcome IN ('accepted', 'unknown')"
                            " ORDER BY started_ms DESC, id DESC LIMIT 1";
    Statement query(db_, sql.c_str());
    query.Bind(1, std::string_view(document.contentHash));
    query.Bind(2, destination);
    query.Bind(3, sinceMs);
    if (older) {
        query.Bind(4, std::string_view(*older));
    } else {
        query.BindNull(4);
    }
    return Rows(ReadFirstSend(query));
}

Result<std::vector<SendRecord>> Journal::List(const ListFilter& filter) {
    const std::string sql = std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE started_ms >= ?1 AND (?2 IS NULL OR outcome = ?2)"
                            " AND (?3 = '' OR instr(document_name, ?3) OR instr(document_path, ?3)"
                            " OR instr(destination, ?3) OR instr(job_id, ?3))"
                            " AND (?5 = '' OR batch_id = ?5)"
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
    query.Bind(5, std::string_view(filter.batchId));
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
    KeepWalShort();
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
