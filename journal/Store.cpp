/*
 * Opens a SQLite store in an order that matters: the file's type, owner and access are checked
 * before SQLite touches an existing file, a new file is made owner-only before anything is set up
 * in it, and only then do Prepare and Migrate switch to WAL and raise the schema version. Faults
 * from SQLite and from the file system are both mapped to one ErrorKind, with the original wording
 * kept as detail.
 */
#include "journal/Store.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "fax/Paths.h"
#include "fax/RegularFile.h"

namespace journal {
namespace {

// SQLite's extended codes carry the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT, 517,
// masks to 5, which is SQLITE_BUSY.
bool IsBusy(const SqlError& error) {
    const int primary = error.code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The first read of the version settles the common case without opening a transaction. Otherwise
// the steps and the new version number are committed together, so the number never gets ahead of
// the tables. A new file reports version 0; with schema.version 3 the steps run from 0, 1 and 2.
Result<void> Migrate(Database& db, const std::string& path, const Schema& schema) {
    const SqlResult<std::int64_t> seen = db.QueryNumber("PRAGMA user_version");
    if (!seen) {
        return fax::Unexpected(StoreError(path, seen.error()));
    }
    if (*seen > schema.version) {
        return fax::Unexpected(
            Error{ErrorKind::TooNew, path, "schema version " + std::to_string(*seen)});
    }
    if (*seen == schema.version) {
        return {};
    }
    Transaction transaction(db);
    if (const SqlResult<void> begun = transaction.Begin(); !begun) {
        return fax::Unexpected(StoreError(path, begun.error()));
    }
    // Another process may have migrated while this one waited for the lock.
    const SqlResult<std::int64_t> version = db.QueryNumber("PRAGMA user_version");
    if (!version) {
        return fax::Unexpected(StoreError(path, version.error()));
    }
    for (int from = static_cast<int>(*version); from < schema.version; ++from) {
        if (const SqlResult<void> step = schema.step(db, from); !step) {
            return fax::Unexpected(StoreError(path, step.error()));
        }
    }
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(schema.version);
    if (const SqlResult<void> set = db.Execute(setVersion.c_str()); !set) {
        return fax::Unexpected(StoreError(path, set.error()));
    }
    if (const SqlResult<void> committed = transaction.Commit(); !committed) {
        return fax::Unexpected(StoreError(path, committed.error()));
    }
    return {};
}

Result<void> Prepare(Database& db, const std::string& path, const Schema& schema,
                     const OpenOptions& options) {
    // Set before any statement runs, so that those below wait for another process's lock instead
    // of failing at once.
    db.SetBusyTimeout(options.busyTimeoutMs);
    if (db.ReadOnly()) {
        return fax::Unexpected(Error{ErrorKind::ReadOnly, path, "opened read-only"});
    }
    // Switching to WAL takes a lock the busy handler does not wait on while
    // another process creates the file: retry within the same wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.busyTimeoutMs);
    while (true) {
        const SqlResult<std::string> mode = db.QueryText("PRAGMA journal_mode=WAL");
        if (mode && *mode == "wal") {
            break;
        }
        const SqlError error =
            mode ? SqlError{SQLITE_READONLY, "journal mode stays " + *mode} : mode.error();
        if (!IsBusy(error) || std::chrono::steady_clock::now() >= deadline) {
            return fax::Unexpected(StoreError(path, error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Unlike WAL mode, which is stored in the file, this setting belongs to the connection and has
    // to be made on every open.
    if (const SqlResult<void> sync = db.Execute("PRAGMA synchronous=NORMAL"); !sync) {
        return fax::Unexpected(StoreError(path, sync.error()));
    }
    return Migrate(db, path, schema);
}

}  // namespace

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

Error StoreError(const std::string& path, const SqlError& error) {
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
    return Error{kind, path, error.message};
}

Result<void> OpenStore(Database& db, const std::filesystem::path& path, const Schema& schema,
                       const OpenOptions& options) {
    const std::string text = fax::Utf8Of(path);
    const auto fail = [&text](ErrorKind kind, std::string detail) {
        return fax::Unexpected(Error{kind, text, std::move(detail)});
    };
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    if (!existed) {
        const std::filesystem::path folder = path.parent_path();
        if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
            // A false result without an error means the folder already exists, for instance
            // because another process made it since the check, so both conditions are needed. The
            // system errors are turned into SQLite codes to share KindOfCode.
            if (!std::filesystem::create_directories(folder, ec) && ec) {
                return fail(KindOfCode(ec == std::errc::no_space_on_device      ? SQLITE_FULL
                                       : ec == std::errc::read_only_file_system ? SQLITE_READONLY
                                                                                : SQLITE_CANTOPEN),
                            ec.message());
            }
            // A folder of our own holds only our files: nobody else's business.
            (void)fax::MakeOwnerOnly(fax::Utf8Of(folder));
        }
    } else {
        const fax::Expected<fax::RegularFile, fax::FileProblem> file = fax::RegularFile::Open(text);
        if (!file) {
            // Something that is not a regular file, such as a folder, counts as not a database;
            // other failures to open it count as CannotOpen.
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
            if (const auto made = fax::MakeOwnerOnly(text); !made) {
                return fail(ErrorKind::OpenToOthers, fax::DescribeError(made.error()));
            }
        }
    }
    if (const SqlResult<void> opened = db.Open(text, true); !opened) {
        return fax::Unexpected(StoreError(text, opened.error()));
    }
    // This comes before Prepare, so access is already restricted when the tables are created.
    // Until it has run, another process may see the empty, still open file that the check above
    // allows for.
    if (!existed) {
        if (const auto made = fax::MakeOwnerOnly(text); !made) {
            return fail(ErrorKind::CannotOpen, fax::DescribeError(made.error()));
        }
    }
    return Prepare(db, text, schema, options);
}

}  // namespace journal
