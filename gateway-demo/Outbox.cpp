/*
 * Stores each document as its own file in one folder, under a random number that doubles as the
 * returned id. The constructor makes sure the folder exists, so Store only draws an id, creates
 * the file exclusively and writes until nothing is left.
 */
#include "gateway-demo/Outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "fax/UniqueFd.h"

namespace gateway {
namespace {

constexpr int kAttempts = 32;

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

}  // namespace

Outbox::IdSource Outbox::RandomIds() {
    // std::function needs a copyable callable and random_device cannot be copied, so copies of the
    // source share one device.
    auto device = std::make_shared<std::random_device>();
    return [device]() {
        // The lower bound rules out leading zeros, so to_string gives twelve digits for every id.
        std::uniform_int_distribution<std::uint64_t> twelveDigits(100000000000ULL, 999999999999ULL);
        return twelveDigits(*device);
    };
}

Outbox::Outbox(std::filesystem::path folder, IdSource ids)
    : folder_(std::move(folder)), ids_(std::move(ids)) {
    if (folder_.has_parent_path()) {
        // Parents keep their usual modes; only the outbox itself is private.
        // A failure here shows up as mkdir's own error below.
        std::error_code ignored;
        std::filesystem::create_directories(folder_.parent_path(), ignored);
    }
    // An existing entry passes here whatever its type; the stat below then rejects anything but a
    // folder.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Cannot create the outbox folder " + Quoted(folder_) + ": " +
                                 std::strerror(errno));
    }
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw std::runtime_error("The outbox " + Quoted(folder_) + " is not a folder.");
    }
}

std::string Outbox::Store(std::string_view bytes) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::uint64_t id = 0;
        {
            // The lock covers the draw alone, so slow disk writes in one thread don't hold up the
            // others.
            const std::lock_guard lock(idsMutex_);
            id = ids_();
        }
        const std::string name = std::to_string(id);
        const std::filesystem::path file = folder_ / name;
        const fax::UniqueFd fd(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            throw std::runtime_error("Cannot create " + Quoted(file) + ": " + std::strerror(errno));
        }
        std::string_view left = bytes;
        // write may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
        // Empty input leaves an empty file.
        while (!left.empty()) {
            const ssize_t written = ::write(fd.Get(), left.data(), left.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // Saved before unlink, which may overwrite errno. A write of 0 bytes sets no
                // errno, so it is reported as EIO.
                const int err = written < 0 ? errno : EIO;
                ::unlink(file.c_str());
                throw std::runtime_error("Cannot write " + Quoted(file) + ": " +
                                         std::strerror(err));
            }
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        return name;
    }
    throw std::runtime_error("No free id found in the outbox " + Quoted(folder_) + " after " +
                             std::to_string(kAttempts) + " tries.");
}

}  // namespace gateway
