#pragma once
// What the journal and the phone book share: a SQLite file of ours, opened
// under one set of rules (owner-only, WAL with a busy wait, a schema version
// with one migration per step), and the kinds of fault that keep it shut.

#include <filesystem>
#include <string>

#include "fax/Expected.h"
#include "journal/Database.h"

namespace journal {

/// How long a writer waits for another's lock by default.
inline constexpr int kDefaultBusyTimeoutMs = 5000;

/// Why a store cannot be used.
enum class ErrorKind {
    Corrupt,       ///< SQLite found the file damaged
    NotADatabase,  ///< the file is something else
    Locked,        ///< another program held it beyond the wait
    Full,          ///< the disk (or quota) is full
    ReadOnly,      ///< the system will not let it be written
    ForeignOwner,  ///< it belongs to another user
    OpenToOthers,  ///< group or others may access it
    TooNew,        ///< written by a later version of the program
    CannotOpen,    ///< missing folder, no access and the like
    Other,         ///< anything else SQLite reports
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string path;    ///< the store's file, UTF-8
    std::string detail;  ///< SQLite's or the system's own words, for logs
};

template <class T>
using Result = fax::Expected<T, Error>;

struct OpenOptions {
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
};

/// A store's schema: the version this build writes and the step from
/// version `from` to `from + 1`.
struct Schema {
    int version = 0;
    SqlResult<void> (*step)(Database& db, int from) = nullptr;
};

/// The error kind SQLite's extended result code stands for.
ErrorKind KindOfCode(int code) noexcept;

/// `error` as a fault of the store at `path`; an I/O error the system
/// calls a full or read-only disk is named so.
Error StoreError(const std::string& path, const SqlError& error);

/// Opens the store at `path` into `db`, creating it (owner-only, and its
/// folder when missing) if it does not exist, and migrating an older schema.
/// Refuses a file that another user owns or others may access, that is
/// read-only, damaged or not a database, written by a later version, or
/// that stays locked beyond the wait. Never changes or removes a file it
/// refuses.
Result<void> OpenStore(Database& db, const std::filesystem::path& path, const Schema& schema,
                       const OpenOptions& options);

}  // namespace journal
