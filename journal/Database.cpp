/*
 * Wraps SQLite connections, prepared statements and transactions so that their lifetime follows
 * C++ scope and failures come back as SqlError values. A Database must be opened before a
 * Statement or Transaction uses it, and both keep a reference to it, so it has to outlive them and
 * stay where it is. Data goes in through Bind, Step moves to a row, and the column readers take
 * values from that row. Errors are read from the connection, so they are captured before another
 * call on it can replace them.
 */
#include "journal/Database.h"

#include <mutex>
#include <utility>

namespace journal {

namespace {

// The system's file layer, except that a WAL file that is there already is
// opened without asking to create it. Asked to create, SQLite's Unix layer
// syncs the folder on the file's first sync, in every process, though the
// file's name was made durable when it was made: with the journal's kept WAL
// that was a second sync before each send's first byte.
int OpenKeepingWal(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                   int* outFlags) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    if (name != nullptr && (flags & SQLITE_OPEN_WAL) != 0 && (flags & SQLITE_OPEN_CREATE) != 0) {
        int exists = 0;
        if (system->xAccess(system, name, SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK &&
            exists != 0) {
            const int rc = system->xOpen(system, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags);
            // The file can vanish between the check and this open; only that kind of failure falls
            // through to the creating open, any other result is final.
            if (rc != SQLITE_CANTOPEN) {
                return rc;
            }
        }
    }
    // A new WAL, or one gone since it was looked for: made as SQLite makes it.
    return system->xOpen(system, name, file, flags, outFlags);
}

const char* FileLayer() {
    static sqlite3_vfs layer{};
    static std::once_flag registered;
    std::call_once(registered, [] {
        sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
        if (system == nullptr) {
            return;
        }
        // Copying the whole structure keeps the system's other methods and its file object size,
        // which the real xOpen relies on. It is static because SQLite keeps the pointer after
        // registration.
        layer = *system;
        layer.zName = "faxclient";
        layer.pAppData = system;
        layer.xOpen = &OpenKeepingWal;
        // The 0 leaves the default layer alone, so only connections that ask for this one by name
        // use it.
        if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) {
            layer.zName = nullptr;
        }
    });
    return layer.zName;  // null: the system's own
}

}  // namespace

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), busyTimeoutMs_(other.busyTimeoutMs_) {}

Database& Database::operator=(Database&& other) noexcept {
    // Without this check, self-assignment would close the connection it is meant to keep.
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        busyTimeoutMs_ = other.busyTimeoutMs_;
    }
    return *this;
}

Database::~Database() {
    // Statements are finalized by their owners first; _v2 copes if one is not.
    sqlite3_close_v2(db_);
}

SqlResult<void> Database::Open(const std::string& path, bool create) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // NOMUTEX drops SQLite's lock on the connection, so threads must not use one Database at the
    // same time.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, FileLayer());
    if (db_ != nullptr) {
        sqlite3_extended_result_codes(db_, 1);
    }
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message: it is copied out
        // before the close. With no handle, the text comes from the code alone.
        SqlError error{rc, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return fax::Unexpected(std::move(error));
    }
    return {};
}

// Stops at the first statement that fails; earlier ones in the string keep their effect unless a
// surrounding transaction is rolled back.
SqlResult<void> Database::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fax::Unexpected(LastError());
    }
    return {};
}

SqlResult<std::int64_t> Database::QueryNumber(const char* sql) {
    Statement statement(*this, sql);
    if (!statement.Valid()) {
        return fax::Unexpected(statement.Error());
    }
    const SqlResult<bool> row = statement.Step();
    if (!row) {
        return fax::Unexpected(row.error());
    }
    return *row ? statement.Number(0) : 0;
}

SqlResult<std::string> Database::QueryText(const char* sql) {
    Statement statement(*this, sql);
    if (!statement.Valid()) {
        return fax::Unexpected(statement.Error());
    }
    const SqlResult<bool> row = statement.Step();
    if (!row) {
        return fax::Unexpected(row.error());
    }
    return *row ? statement.Text(0) : std::string();
}

void Database::SetBusyTimeout(int ms) noexcept {
    busyTimeoutMs_ = ms;
    sqlite3_busy_timeout(db_, ms);
}

void Database::CheckpointWithoutWaiting() noexcept {
    // A RESTART checkpoint waits for other connections through the busy handler; a timeout of 0
    // removes it, and the remembered value is put back afterwards.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

bool Database::ReadOnly() const noexcept {
    return sqlite3_db_readonly(db_, "main") == 1;
}

std::int64_t Database::LastInsertId() const noexcept {
    return sqlite3_last_insert_rowid(db_);
}

// Counts the rows of the last finished INSERT, UPDATE or DELETE. An insert skipped by OR IGNORE
// counts 0, which is how KeepReportItems adds up only new items.
int Database::Changes() const noexcept {
    return sqlite3_changes(db_);
}

SqlError Database::LastError() const {
    if (db_ == nullptr) {
        return {SQLITE_MISUSE, "no database open"};
    }
    return {sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), sqlite3_system_errno(db_)};
}

// A failed preparation is kept in error_ and handed out by Step, so callers may bind and step
// without asking Valid() first.
Statement::Statement(Database& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        error_ = db.LastError();
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not live until Step. A view
    // with a null pointer binds NULL, not an empty string.
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::Bind(int index, const std::optional<std::int64_t>& value) {
    if (value) {
        Bind(index, *value);
    } else {
        BindNull(index);
    }
}

void Statement::BindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}

SqlResult<bool> Statement::Step() {
    if (stmt_ == nullptr) {
        return fax::Unexpected(error_);
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Taken before the reset, which ends the failed run.
    error_ = db_.LastError();
    sqlite3_reset(stmt_);
    return fax::Unexpected(error_);
}

SqlResult<void> Statement::Run() {
    while (true) {
        const SqlResult<bool> row = Step();
        if (!row) {
            return fax::Unexpected(row.error());
        }
        if (!*row) {
            return {};
        }
    }
}

// Needed before binding again, since SQLite refuses new values on a statement that has been
// stepped and not reset. Parameters not bound again are NULL.
void Statement::Reset() noexcept {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::Number(int column) const noexcept {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::MaybeNumber(int column) const noexcept {
    // The type is asked first, as reading a NULL column as a number would give 0.
    if (IsNull(column)) {
        return std::nullopt;
    }
    return Number(column);
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    // The length is asked after the conversion to UTF-8, so it matches these bytes and keeps
    // embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::IsNull(int column) const noexcept {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// Also covers a failed Commit, which leaves open_ set. Statements declared after the transaction
// are finalized before this runs.
Transaction::~Transaction() {
    if (open_) {
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

SqlResult<void> Transaction::Begin() {
    if (const SqlResult<void> begun = db_.Execute("BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    open_ = true;
    return {};
}

SqlResult<void> Transaction::Commit() {
    if (const SqlResult<void> done = db_.Execute("COMMIT"); !done) {
        return done;
    }
    open_ = false;
    return {};
}

}  // namespace journal
