/*
 * Opens, inspects and replaces files through POSIX calls. Open records size, time, mode and owner
 * from the descriptor itself, and ChangedSinceOpened later compares the same descriptor with that
 * record. Replacing a file goes through a temporary one in a fixed order: write, sync, close,
 * rename, then sync the folder. Errors travel back as errno values, captured before any cleanup
 * call can overwrite them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fax/RegularFile.h"

namespace fax {
namespace {

// Nanoseconds let a change within the same second show up when two times are compared.
std::int64_t ModifiedNs(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

int Descriptor(NativeFile file) {
    return static_cast<int>(file);
}

}  // namespace

std::int64_t ReadFromFile(NativeFile file, void* buffer, std::size_t count) {
    return ::read(Descriptor(file), buffer, count);
}

Expected<RegularFile, FileProblem> RegularFile::Open(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return Unexpected(FileProblem{FileProblem::Step::Open, errno});
    }
    // From here the object owns the descriptor, so each early return below closes it. The error is
    // copied into the result before that close runs.
    RegularFile file(fd, 0, 0, false);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return Unexpected(FileProblem{FileProblem::Step::Status, errno});
    }
    if (!S_ISREG(status.st_mode)) {
        // A FIFO or device has no size to read whole (/dev/zero never ends).
        return Unexpected(
            FileProblem{FileProblem::Step::NotRegular, S_ISDIR(status.st_mode) ? EISDIR : 0});
    }
    file.size_ = static_cast<std::uint64_t>(status.st_size);
    file.modified_ = ModifiedNs(status);
    // Any one bit for group or others is enough: 0640 leaves 040 and counts as open, 0600 leaves
    // 0.
    file.openToOthers_ = (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    file.ownedByUser_ = status.st_uid == ::geteuid();
    return file;
}

// Asks the open descriptor, not the path, so a file renamed over the old name does not show here.
bool RegularFile::ChangedSinceOpened() const noexcept {
    struct stat now {};
    return ::fstat(Descriptor(file_), &now) != 0 ||
           static_cast<std::uint64_t>(now.st_size) != size_ || ModifiedNs(now) != modified_;
}

void RegularFile::AdviseSequential() const noexcept {
    // One pass from start to end: let the system read ahead far.
    ::posix_fadvise(Descriptor(file_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void RegularFile::Close() noexcept {
    if (file_ >= 0) {
        ::close(Descriptor(file_));
        file_ = -1;
    }
}

OwnerOnlyWords OwnerOnlyAdvice(const std::string& quotedPath) {
    return {"its permissions should be u=rw (0600) or less",
            "Fix it with: chmod 600 " + quotedPath};
}

Expected<void, int> MakeOwnerOnly(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return Unexpected(errno);
    }
    // A folder needs the execute bit for its owner to enter it, hence 0700. Both stat and chmod
    // follow a symbolic link, so they act on the same target.
    if (::chmod(path.c_str(), S_ISDIR(status.st_mode) ? 0700 : 0600) != 0) {
        return Unexpected(errno);
    }
    return {};
}

Expected<void, int> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                          bool ownerOnly) {
    const std::filesystem::path target(path);
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For conf/settings.ini the pattern is conf/.settings.ini.XXXXXX, and mkostemp fills in the
    // last six characters in place.
    std::string name =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file 0600; others get read access only when asked.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return Unexpected(errno);
    }
    // Taking the error by value keeps it intact while close and unlink may set errno again.
    const auto fail = [&](int error) -> Expected<void, int> {
        ::close(fd);
        ::unlink(name.c_str());
        return Unexpected(error);
    };
    // fchmod sets the mode exactly, whatever the umask.
    if (!ownerOnly && ::fchmod(fd, 0644) != 0) {
        return fail(errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the bytes, so the loop goes on from done.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return fail(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The contents must reach the disk before the rename, or a crash could leave the new name on
    // incomplete data.
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    // The fail helper is not used from here on, because it would close the descriptor a second
    // time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return Unexpected(error);
    }
    if (::rename(name.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return Unexpected(error);
    }
    // The rename itself lasts once the folder is on disk too.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    // The new file is already in place, so failing to open or sync the folder is not reported as
    // an error.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace fax
