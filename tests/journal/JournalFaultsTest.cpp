// The journal on files it cannot use: each case is refused with its kind,
// and what the file held before is still there afterwards.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "JournalSupport.h"
#include "SharedValues.h"
#include "TempDir.h"
#include "journal/Database.h"
#include "journal/Journal.h"

namespace {

using journal::ErrorKind;
using journaltest::Bytes;
using journaltest::Intent;
using journaltest::OpenOrFail;
using journaltest::Write;
using testsupport::kNow;

// A journal holding one accepted row with job id "111", closed again.
void MakeJournalWithOneRow(const std::filesystem::path& path) {
    // Leaving the function closes this connection, so callers can change the file's mode, owner or
    // mount with no handle of the journal's still open on it.
    journal::Journal store = OpenOrFail(path);
    const std::int64_t id = store.RecordIntent(Intent("h", "0105551234", kNow)).value();
    ASSERT_TRUE(store.RecordEnd(id, {journal::Outcome::Accepted, "111", std::nullopt, "", "", 1}));
}

// Opens with the default options and aborts through OpenOrFail if that fails, so a caller must
// first undo its fault: free the lock, restore the mode or owner, remount or make room. Exactly
// one row also shows that the refused attempt left no half-written "new" row behind.
void ExpectTheRowIsThere(const std::filesystem::path& path) {
    journal::Journal store = OpenOrFail(path);
    const auto rows = store.List({});
    ASSERT_TRUE(rows) << rows.error().detail;
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].end.jobId, "111");
}

// Opens the journal and writes an intent: the kind of the first failure.
std::optional<ErrorKind> OpenAndRecord(const std::filesystem::path& path, int busyMs = 5000) {
    // A fault may show when the file is opened or only at the first write, so both steps count.
    // Either error has to name the journal's path. If both steps work the result is nullopt, which
    // equals no ErrorKind and so fails the caller's comparison.
    auto opened = journal::Journal::Open(path, {busyMs});
    if (!opened) {
        EXPECT_EQ(opened.error().path, path.string());
        return opened.error().kind;
    }
    const auto id = opened->RecordIntent(Intent("new", "0105551234", kNow));
    if (!id) {
        EXPECT_EQ(id.error().path, path.string());
        return id.error().kind;
    }
    return std::nullopt;
}

// A small tmpfs of its own, unmounted at the end; mounting needs root.
class ScopedTmpfs {
  public:
    ScopedTmpfs(const std::filesystem::path& where, const std::string& options) : path_(where) {
        // The mount point has to exist before mount() is called.
        std::filesystem::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        // Read straight after mount(), before another call can change errno. It means something
        // only when Mounted() is false.
        error_ = errno;
    }
    ~ScopedTmpfs() {
        // MNT_DETACH lets the unmount go through even if a file inside is still open. Tests
        // declare this object after their TempDir, so it is destroyed, and the mount gone, before
        // the folder itself is.
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    bool Mounted() const { return mounted_; }
    std::string Why() const { return std::strerror(error_); }
    // Switches the mounted file system in place, keeping its files: MS_RDONLY makes it read-only
    // and 0 makes it writable again. The kernel refuses the read-only switch while a file there is
    // open for writing.
    bool Remount(unsigned long flags) const {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | flags, nullptr) == 0;
    }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST(JournalFaults, NotADatabaseIsRefusedAndLeftAlone) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    const std::string text(8192, 'x');
    Write(path, text);
    // Write leaves the mode to the umask. Owner-only access makes sure the refusal is about the
    // content and not about OpenToOthers.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(OpenAndRecord(path), ErrorKind::NotADatabase);
    EXPECT_EQ(Bytes(path), text);
}

TEST(JournalFaults, ACorruptFileIsRefusedAndLeftAlone) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    MakeJournalWithOneRow(path);
    {
        // The rows wait in the WAL between runs: copied into the file first.
        journal::Database db;
        ASSERT_TRUE(db.Open(path.string(), false));
        // Without this, pages still in the WAL would be read in place of the damaged ones in the
        // main file, and the damage might go unseen.
        ASSERT_TRUE(db.Execute("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    std::string bytes = Bytes(path);
    // More than two pages' worth of bytes, so the loop below really has table pages to overwrite.
    ASSERT_GT(bytes.size(), 8192u);
    // Page 1 (the header and the schema) stays; the table's pages turn to noise.
    for (std::size_t i = 4096; i < bytes.size(); ++i) {
        // The pattern depends on the position: byte 4096 becomes 7 and byte 4097 becomes 138, so
        // no page is left blank or uniform.
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    Write(path, bytes);
    EXPECT_EQ(OpenAndRecord(path), ErrorKind::Corrupt);
    // Opened once more without writing, because reading has to report the damage too. Open may
    // notice it itself, or List may be the first to touch the bad pages; both are accepted as long
    // as the kind is Corrupt.
    journal::Result<journal::Journal> opened = journal::Journal::Open(path);
    if (opened) {
        const auto rows = opened->List({});
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error().kind, ErrorKind::Corrupt);
    } else {
        EXPECT_EQ(opened.error().kind, ErrorKind::Corrupt);
    }
    EXPECT_EQ(Bytes(path), bytes);
}

TEST(JournalFaults, LockedBeyondTheWaitIsRefusedAndTheRowsStay) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    MakeJournalWithOneRow(path);
    {
        journal::Database holder;
        ASSERT_TRUE(holder.Open(path.string(), false));
        // Takes the write lock at once, not at the first write. The journal then waits its 200 ms
        // instead of the helper's default 5000 and gives up while the lock is still held.
        ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
        EXPECT_EQ(OpenAndRecord(path, 200), ErrorKind::Locked);
        ASSERT_TRUE(holder.Execute("COMMIT"));
    }
    ExpectTheRowIsThere(path);
}

TEST(JournalFaults, AFileOthersMayReadIsRefusedAndNotChanged) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    MakeJournalWithOneRow(path);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string before = Bytes(path);
    EXPECT_EQ(OpenAndRecord(path), ErrorKind::OpenToOthers);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mode must still be 0644: the journal refuses such a file and does not quietly tighten
    // it.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(Bytes(path), before);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ExpectTheRowIsThere(path);
}

TEST(JournalFaults, AFileOfAnotherUserIsRefused) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    MakeJournalWithOneRow(path);
    // Any user id but our own will do. As root this gives 65534; a process already running as
    // 65534 gets 65533.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    // A group of -1 leaves the group as it is, so only the owner differs from a file the journal
    // accepts.
    if (::chown(path.c_str(), other, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "giving the file to another user needs root: " << std::strerror(errno);
    }
    EXPECT_EQ(OpenAndRecord(path), ErrorKind::ForeignOwner);
    ASSERT_EQ(::chown(path.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    ExpectTheRowIsThere(path);
}

TEST(JournalFaults, AReadOnlyFileSystemIsRefusedAndTheRowsStay) {
    testsupport::TempDir dir;
    const ScopedTmpfs disk(dir.Path() / "disk", "size=4m,mode=0700");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root: " << disk.Why();
    }
    const auto path = dir.Path() / "disk" / "journal.sqlite3";
    MakeJournalWithOneRow(path);
    // Works because the helper has closed its journal; the rows written before are kept across the
    // remount.
    ASSERT_TRUE(disk.Remount(MS_RDONLY));
    EXPECT_EQ(OpenAndRecord(path), ErrorKind::ReadOnly);
    ASSERT_TRUE(disk.Remount(0));
    ExpectTheRowIsThere(path);
}

TEST(JournalFaults, AFullDiskIsRefusedAndTheRowsStay) {
    testsupport::TempDir dir;
    const ScopedTmpfs disk(dir.Path() / "disk", "size=1m,mode=0700");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root: " << disk.Why();
    }
    const auto path = dir.Path() / "disk" / "journal.sqlite3";
    MakeJournalWithOneRow(path);
    const auto filler = dir.Path() / "disk" / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        // Flushed after each block, so a full disk shows at that block and not later from the
        // stream's buffer. The file system holds 1 MiB, so at most 256 blocks of 4096 bytes fit
        // before the loop ends.
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }
    EXPECT_EQ(OpenAndRecord(path), ErrorKind::Full);
    // Gives the space back, since the check below opens the journal anew and may itself need room
    // to write.
    std::filesystem::remove(filler);
    ExpectTheRowIsThere(path);
}

}  // namespace
