#pragma once
// Reading a whole regular file: the one way the program reads its settings
// and the document it sends. The system's calls stay in the backend sources
// (RegularFile.cpp for POSIX, RegularFileWindows.cpp for Windows).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fax/Expected.h"

namespace fax {

/// An open file as the system knows it: a descriptor, or a HANDLE on Windows.
using NativeFile = std::intptr_t;

/// Reads up to `count` bytes where the last read ended: the bytes read, 0 at
/// the end, -1 with errno set (the Windows backend maps its error to errno).
using ReadSomeFn = std::function<std::int64_t(NativeFile file, void* buffer, std::size_t count)>;

/// The system's read, as a ReadSomeFn.
std::int64_t ReadFromFile(NativeFile file, void* buffer, std::size_t count);

/// The system's description of errno value `error`, without a closing full
/// stop or line break.
std::string DescribeError(int error);

/// Why a regular file could not be opened or read whole.
struct FileProblem {
    enum class Step {
        Open,        ///< the system refused to open it
        Status,      ///< its status could not be had
        NotRegular,  ///< a directory, FIFO, device...
        Read,        ///< a read failed
        Ended,       ///< the file ended before the size it had when opened
    };
    Step step;
    int error = 0;  ///< errno; EISDIR for a directory; 0 where none applies
};

/// A regular file opened for reading only, with its size and modification
/// time as they were when opened. Opening never blocks (a FIFO is refused,
/// not waited on).
class RegularFile {
  public:
    /// Opens `path` (UTF-8) as given, relative to the working folder.
    static Expected<RegularFile, FileProblem> Open(const std::string& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    /// The size when opened: a file that grows afterwards is read only so far.
    std::size_t Size() const noexcept { return static_cast<std::size_t>(size_); }
    /// The open file, for a ReadSomeFn.
    NativeFile Native() const noexcept { return file_; }

    /// Whether anyone but the owner (and the system) may access the file:
    /// group or others' mode bits, or a Windows DACL granting anyone else.
    bool OpenToOthers() const noexcept { return openToOthers_; }

    /// Whether the file belongs to the user the program runs as (its
    /// effective user; on Windows also the system or the administrators).
    bool OwnedByUser() const noexcept { return ownedByUser_; }

    /// Whether its size or modification time moved since it was opened (also
    /// true when its status cannot be had).
    bool ChangedSinceOpened() const noexcept;

    /// Tells the system the file is read once from start to end.
    void AdviseSequential() const noexcept;

    /// Fills all `count` bytes from where reading stands, retrying on EINTR.
    Expected<void, FileProblem> ReadExactly(char* into, std::size_t count,
                                            const ReadSomeFn& readSome) const;

  private:
    RegularFile(NativeFile file, std::uint64_t size, std::int64_t modified, bool openToOthers)
        : file_(file), size_(size), modified_(modified), openToOthers_(openToOthers) {}
    void Close() noexcept;

    NativeFile file_;
    std::uint64_t size_;
    std::int64_t modified_;  // in the system's own unit
    bool openToOthers_;
    bool ownedByUser_ = false;
};

/// How the system words the owner-only rule for a file, and the command that
/// makes `quotedPath` owner-only.
struct OwnerOnlyWords {
    std::string rule;
    std::string fix;
};
OwnerOnlyWords OwnerOnlyAdvice(const std::string& quotedPath);

/// Replaces the file at `path` (UTF-8) with `bytes` in one step: written to a
/// new file beside it (owner-only when `ownerOnly`), flushed, then renamed
/// over it, so a reader sees the old or the new bytes, never a part. Returns
/// errno on failure; the old file is left as it was.
Expected<void, int> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                          bool ownerOnly);

/// Takes everyone's access but the owner's away from the file or folder at
/// `path` (UTF-8): mode 0600, 0700 for a folder; on Windows a protected DACL
/// granting only the current user full control. Returns errno on failure.
Expected<void, int> MakeOwnerOnly(const std::string& path);

}  // namespace fax
