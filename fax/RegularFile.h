#pragma once
// Reading a whole regular file: the one way the program reads its settings
// and the document it sends.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "fax/Expected.h"
#include "fax/UniqueFd.h"

namespace fax {

/// ::read's contract: bytes read, 0 at the end, -1 with errno set.
using ReadSomeFn = std::function<ssize_t(int fd, void* buffer, std::size_t count)>;

/// Why a regular file could not be opened or read whole.
struct FileProblem {
    enum class Step {
        Open,        ///< open(2) failed
        Status,      ///< fstat(2) failed
        NotRegular,  ///< a directory, FIFO, device...
        Read,        ///< read(2) failed
        Ended,       ///< the file ended before the size it had when opened
    };
    Step step;
    int error = 0;  ///< errno; EISDIR for a directory; 0 where none applies
};

/// A regular file opened for reading only, with its status as it was when
/// opened. Opening never blocks (a FIFO is refused, not waited on).
class RegularFile {
  public:
    /// Opens `path` as given (relative to the working folder).
    static Expected<RegularFile, FileProblem> Open(const std::string& path);

    const struct stat& Status() const noexcept { return status_; }
    /// The size when opened: a file that grows afterwards is read only so far.
    std::size_t Size() const noexcept { return static_cast<std::size_t>(status_.st_size); }

    /// The open descriptor, for a look at the file's status after reading.
    int Descriptor() const noexcept { return fd_.Get(); }

    /// Fills all `count` bytes from the file's start, retrying on EINTR.
    Expected<void, FileProblem> ReadExactly(char* into, std::size_t count,
                                            const ReadSomeFn& readSome) const;

  private:
    RegularFile(UniqueFd fd, const struct stat& status) : fd_(std::move(fd)), status_(status) {}

    UniqueFd fd_;
    struct stat status_ {};
};

}  // namespace fax
