/*
 * Holds the parts of file handling that are the same on every system: passing on ownership of an
 * open file, filling a buffer from it and wording errors. A value of -1 in file_ means that no
 * file is owned, which is how a moved-from object avoids closing what it gave away.
 */
#include "fax/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace fax {

std::string DescribeError(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}


RegularFile::RegularFile(RegularFile&& other) noexcept
    : file_(std::exchange(other.file_, -1)),
      size_(other.size_),
      modified_(other.modified_),
      openToOthers_(other.openToOthers_),
      ownedByUser_(other.ownedByUser_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, or its handle would leak; the self-check above
        // keeps that from closing the very file being moved.
        Close();
        file_ = std::exchange(other.file_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
        openToOthers_ = other.openToOthers_;
        ownedByUser_ = other.ownedByUser_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    Close();
}

Expected<void, FileProblem> RegularFile::ReadExactly(char* into, std::size_t count,
                                                     const ReadSomeFn& readSome) const {
    std::size_t done = 0;
    while (done < count) {
        // A read may return less than asked, so each pass continues after the bytes already
        // stored.
        const std::int64_t got = readSome(file_, into + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Unexpected(FileProblem{FileProblem::Step::Read, errno});
        }
        // Zero bytes before count is reached means the file is shorter than expected, and errno
        // says nothing about that.
        if (got == 0) {
            return Unexpected(FileProblem{FileProblem::Step::Ended, 0});
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace fax
