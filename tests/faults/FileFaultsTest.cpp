// Documents that cannot be read whole: the send command must stop with the
// documented error before anything is sent.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DocumentProblem.h"
#include "OrdinaryUser.h"
#include "TempDir.h"
#include "fax/SendCommand.h"

namespace {

class FileFaults : public ::testing::Test {
  protected:
    testsupport::TempDir temp_;
    const std::filesystem::path& dir_ = temp_.Path();
    void SetUp() override {
        // Others must be able to reach the files for the unprivileged case.
        std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const auto file = dir_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
};

TEST_F(FileFaults, FileThatShrinksWhileReadIsAStreamReadError) {
    const std::string path = Write("shrinks.doc", std::string(100000, 'x'));
    struct Case {
        const char* name;
        off_t keep;
    };
    for (const Case& c : {Case{"to nothing", 0}, Case{"to a part", 4096}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::resize_file(path, 100000);
        int calls = 0;
        // The size is taken before the first read; the file is cut right after.
        const fax::ReadSomeFn shrinking = [&](int fd, void* buffer, std::size_t count) {
            if (calls++ == 0 && ::truncate(path.c_str(), c.keep) != 0) {
                ADD_FAILURE() << "truncate: " << std::strerror(errno);
            }
            return ::read(fd, buffer, count);
        };
        EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(path, fax::kDefaultMaxDocumentBytes, shrinking),
                                ReadError, "Stream read error");
        EXPECT_GE(calls, 1);
    }
}

TEST_F(FileFaults, ReadErrorFromTheSystemIsAStreamReadError) {
    const std::string path = Write("eio.doc", "some bytes");
    const fax::ReadSomeFn failing = [](int, void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(path, fax::kDefaultMaxDocumentBytes, failing),
                            ReadError, "Stream read error");
}

// The size is checked before a byte is read: no read call at all.
TEST_F(FileFaults, DocumentOverTheCeilingIsRefusedBeforeReading) {
    const std::string path = Write("big.doc", "");
    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint64_t maxBytes;
    };
    const Case cases[] = {
        {"one byte over a small limit", 1001, 1000},
        {"4 GiB + 1, sparse, under the default", (std::uint64_t{4} << 30) + 1,
         fax::kDefaultMaxDocumentBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::resize_file(path, c.size);
        int reads = 0;
        const fax::ReadSomeFn counting = [&](int fd, void* buffer, std::size_t count) {
            ++reads;
            return ::read(fd, buffer, count);
        };
        EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(path, c.maxBytes, counting), TooLarge,
                                "File \"" + path +
                                    "\" is too large to send: " + std::to_string(c.size) +
                                    " bytes, more than the limit of " + std::to_string(c.maxBytes) +
                                    " bytes (MaxDocumentMiB in the settings)");
        EXPECT_EQ(reads, 0);
    }
    // At the limit exactly, it is read.
    std::filesystem::resize_file(path, 1000);
    EXPECT_EQ(fax::ReadDocument(path, 1000)->Size(), 1000u);
}

// Memory that cannot be had while reading is the document's problem, not a
// failed send. In a child, as the limit on its address space is for it alone.
TEST_F(FileFaults, DocumentTheMemoryCannotHoldIsADocumentError) {
    const std::string path = Write("sparse.doc", "");
    std::filesystem::resize_file(path, std::uint64_t{1} << 30);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit small{std::uint64_t{512} << 20, std::uint64_t{512} << 20};
        int code = 1;
        if (::setrlimit(RLIMIT_AS, &small) == 0) {
            try {
                const fax::DocumentRead read = fax::ReadDocument(path, std::uint64_t{2} << 30);
                const std::string expected = "Not enough memory to read file \"" + path + "\" (" +
                                             std::to_string(std::uint64_t{1} << 30) + " bytes)";
                code = read                                                        ? 2
                       : read.error().kind != fax::DocumentProblem::Kind::NoMemory ? 5
                       : expected == read.error().text                             ? 0
                                                                                   : 3;
            } catch (...) {
                code = 4;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no limit, 2: read, 3: other text, 4: other error";
}

// Changed while read: nothing comes back, whatever the change.
TEST_F(FileFaults, DocumentThatChangesWhileReadIsRefused) {
    const std::string path = Write("changing.doc", std::string(100000, 'x'));
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"grows", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }},
        {"rewritten in place",
         [&] {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             file << "yyyy";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::resize_file(path, 100000);
        // An old modification time, so a change now shows on any file system.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        int calls = 0;
        const fax::ReadSomeFn changing = [&](int fd, void* buffer, std::size_t count) {
            if (calls++ == 0) {
                c.change();
            }
            return ::read(fd, buffer, count);
        };
        EXPECT_DOCUMENT_PROBLEM(
            fax::ReadDocument(path, fax::kDefaultMaxDocumentBytes, changing), Changed,
            "File \"" + path + "\" changed while it was read; nothing was sent");
    }
}

// /proc files report size 0 and have content: read to their end, within
// the limit.
TEST_F(FileFaults, FileReportingSizeZeroIsReadToItsEnd) {
    const fax::DocumentRead status = fax::ReadDocument("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_THAT(std::string(status->View()), ::testing::StartsWith("Name:"));
    EXPECT_THAT(std::string(status->View()), ::testing::HasSubstr("\nVmPeak:"));
    EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument("/proc/self/status", 10), TooLarge,
                            "File \"/proc/self/status\" is too large to send: more than 10 bytes, "
                            "more than the limit of 10 bytes (MaxDocumentMiB in the settings)");
    // Larger than the first 64 KiB step, so the buffer has to grow.
    const fax::DocumentRead maps = fax::ReadDocument("/proc/self/smaps");
    ASSERT_TRUE(maps);
    EXPECT_GT(maps->Size(), 64u * 1024);
    EXPECT_EQ(maps->View().back(), '\n');
}

// The owner's bits say nothing to root, so the read runs in a child that
// has become `nobody`.
TEST_F(FileFaults, FileWithoutReadPermissionCannotBeOpened) {
    const std::string path = Write("locked.doc", "secret document");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const std::string expected = "Cannot open file \"" + path + "\". " + std::strerror(EACCES);

    if (::geteuid() != 0) {
        EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(path), CannotOpen, expected);
        return;
    }

    const testsupport::ChildAnswer answer = testsupport::RunAsOrdinaryUser([&path] {
        const fax::DocumentRead read = fax::ReadDocument(path);
        if (read) {
            return "read it: " + std::string(read->View());
        }
        return read.error().kind == fax::DocumentProblem::Kind::CannotOpen
                   ? read.error().text
                   : "other problem: " + read.error().text;
    });
    if (answer.ended == testsupport::ChildAnswer::Ended::CouldNotSwitch) {
        GTEST_SKIP() << "running as root and cannot switch to the user nobody: " << answer.text;
    }
    EXPECT_EQ(answer.ended, testsupport::ChildAnswer::Ended::Returned) << answer.text;
    EXPECT_EQ(answer.text, expected);
}

}  // namespace
