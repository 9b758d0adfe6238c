#pragma once
// A thin owner of SQLite's C handles: a Database owns the connection, a
// Statement its prepared statement, a Transaction rolls back unless
// committed. Results carry SQLite's code; the journal turns it into a kind.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fax/Expected.h"

namespace journal {

/// What SQLite said when a call failed.
struct SqlError {
    int code = SQLITE_ERROR;  ///< the extended result code
    std::string message;      ///< sqlite3_errmsg at the time
    int systemError = 0;      ///< the system's errno behind an I/O error, if any
};

template <class T>
using SqlResult = fax::Expected<T, SqlError>;

class Database {
  public:
    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    /// Opens (and with `create`, creates) the file at `path` (UTF-8) for
    /// reading and writing, with extended result codes on.
    SqlResult<void> Open(const std::string& path, bool create);
    /// Runs one or more statements that take no parameters.
    SqlResult<void> Execute(const char* sql);
    /// The first column of the first row of `sql` as a number (0 without rows).
    SqlResult<std::int64_t> QueryNumber(const char* sql);
    /// The first column of the first row of `sql` as text (empty without rows).
    SqlResult<std::string> QueryText(const char* sql);
    /// Waits up to `ms` for another connection's lock before failing busy.
    void SetBusyTimeout(int ms) noexcept;
    /// Copies the WAL into the file so that this connection's next commit
    /// starts the WAL over, unless that would wait for another connection:
    /// then it copies what it can and leaves the rest for a later call.
    void CheckpointWithoutWaiting() noexcept;
    /// Whether SQLite opened the file read-only (the system would not let it write).
    bool ReadOnly() const noexcept;
    std::int64_t LastInsertId() const noexcept;
    int Changes() const noexcept;

    SqlError LastError() const;
    sqlite3* Handle() const noexcept { return db_; }

  private:
    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = 0;
};

class Statement {
  public:
    /// Prepares `sql` on `db`; Valid() says whether that worked.
    Statement(Database& db, const char* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool Valid() const noexcept { return stmt_ != nullptr; }
    /// Why the preparation or the last step failed.
    const SqlError& Error() const noexcept { return error_; }

    // Parameters count from 1, as in SQLite.
    void Bind(int index, std::int64_t value);
    void Bind(int index, std::string_view text);
    void Bind(int index, const std::optional<std::int64_t>& value);
    void BindNull(int index);

    /// Runs one step: true with a row to read, false when done.
    SqlResult<bool> Step();
    /// Runs the statement to its end, discarding rows.
    SqlResult<void> Run();
    /// Makes it ready to run again with new parameters.
    void Reset() noexcept;

    // Columns count from 0.
    std::int64_t Number(int column) const noexcept;
    std::optional<std::int64_t> MaybeNumber(int column) const noexcept;
    std::string Text(int column) const;
    bool IsNull(int column) const noexcept;

  private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
    SqlError error_;
};

/// BEGIN IMMEDIATE on construction (the write lock up front, so two writers
/// wait on the busy timeout instead of failing mid-way); rolls back in the
/// destructor unless Commit() succeeded.
class Transaction {
  public:
    explicit Transaction(Database& db) : db_(db) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    SqlResult<void> Begin();
    SqlResult<void> Commit();

  private:
    Database& db_;
    bool open_ = false;
};

}  // namespace journal
