#include "fax/RegularFile.h"

#include <fcntl.h>

#include <cerrno>

namespace fax {

Expected<RegularFile, FileProblem> RegularFile::Open(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return Unexpected(FileProblem{FileProblem::Step::Open, errno});
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        return Unexpected(FileProblem{FileProblem::Step::Status, errno});
    }
    if (!S_ISREG(status.st_mode)) {
        // A FIFO or device has no size to read whole (/dev/zero never ends).
        return Unexpected(
            FileProblem{FileProblem::Step::NotRegular, S_ISDIR(status.st_mode) ? EISDIR : 0});
    }
    return RegularFile(std::move(fd), status);
}

Expected<void, FileProblem> RegularFile::ReadExactly(char* into, std::size_t count,
                                                     const ReadSomeFn& readSome) const {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = readSome(fd_.Get(), into + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Unexpected(FileProblem{FileProblem::Step::Read, errno});
        }
        if (got == 0) {
            return Unexpected(FileProblem{FileProblem::Step::Ended, 0});
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace fax
