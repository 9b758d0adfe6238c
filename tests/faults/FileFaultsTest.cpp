// Documents that cannot be read whole: the send command must stop with the
// documented error before anything is sent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "ThrowMessage.h"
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
        EXPECT_THROW_MSG(fax::ReadDocument(path, shrinking), fax::StreamReadError,
                         "Stream read error");
        EXPECT_GE(calls, 1);
    }
}

TEST_F(FileFaults, ReadErrorFromTheSystemIsAStreamReadError) {
    const std::string path = Write("eio.doc", "some bytes");
    const fax::ReadSomeFn failing = [](int, void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_THROW(fax::ReadDocument(path, failing), fax::StreamReadError);
}

// The owner's bits say nothing to root, so the read runs in a child that
// has become `nobody`.
TEST_F(FileFaults, FileWithoutReadPermissionCannotBeOpened) {
    const std::string path = Write("locked.doc", "secret document");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const std::string expected = "Cannot open file \"" + path + "\". " + std::strerror(EACCES);

    if (::geteuid() != 0) {
        EXPECT_THROW_MSG(fax::ReadDocument(path), fax::FileOpenError, expected);
        return;
    }

    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        ::close(pipe[0]);
        constexpr uid_t kNobody = 65534;
        std::string message = "could not become nobody";
        int code = 2;
        if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            code = 1;
            try {
                message = "read it: " + fax::ReadDocument(path);
            } catch (const fax::FileOpenError& error) {
                message = error.what();
                code = 0;
            } catch (const std::exception& error) {
                message = std::string("other error: ") + error.what();
            }
        }
        const ssize_t ignored = ::write(pipe[1], message.data(), message.size());
        static_cast<void>(ignored);
        ::_exit(code);
    }
    ::close(pipe[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "running as root and cannot switch to the user nobody: " << message;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(message, expected);
}

}  // namespace
