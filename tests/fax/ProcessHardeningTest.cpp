// Secrets stay out of core files and out of the memory libcurl gives back.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "TempDir.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"

namespace {

namespace fs = std::filesystem;
namespace wiped = fax::wiped;

// What the releasing function last saw: the block's bytes just before they
// went back to the system.
std::vector<unsigned char> g_released;

void Inspect(void* block, std::size_t blockSize) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(block);
    g_released.assign(bytes, bytes + blockSize);
    wiped::ReleaseToSystem(block, blockSize);
}

bool AllZero(const std::vector<unsigned char>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

constexpr char kSecret[] = "sn=SDK-BBX-010-18057&pwd=0F1E2D3C4B5A69788796A5B4C3D2E1F0&mobile=";

TEST(WipedMemory, FreeWipesTheWholeBlockBeforeReleasingIt) {
    for (const std::size_t size : {std::size_t{1}, sizeof kSecret, std::size_t{512 * 1024}}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<char*>(wiped::Malloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(wiped::UsableSize(block), size);
        for (std::size_t i = 0; i < size; ++i) {
            block[i] = kSecret[i % (sizeof kSecret - 1)];
        }
        g_released.clear();
        wiped::Free(block, &Inspect);
        EXPECT_GT(g_released.size(), size);  // the size header went too
        EXPECT_TRUE(AllZero(g_released));
    }
}

TEST(WipedMemory, ReallocKeepsTheBytesAndWipesTheOldBlock) {
    struct Case {
        const char* name;
        std::size_t to;
    };
    for (const Case& c : {Case{"grow", 4 * sizeof kSecret}, Case{"shrink", 8}}) {
        SCOPED_TRACE(c.name);
        auto* block = static_cast<char*>(wiped::Malloc(sizeof kSecret));
        ASSERT_NE(block, nullptr);
        std::memcpy(block, kSecret, sizeof kSecret);
        g_released.clear();
        auto* moved = static_cast<char*>(wiped::Realloc(block, c.to, &Inspect));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(wiped::UsableSize(moved), c.to);
        EXPECT_EQ(std::string(moved, std::min(c.to, sizeof kSecret)),
                  std::string(kSecret, std::min(c.to, sizeof kSecret)));
        EXPECT_GT(g_released.size(), sizeof kSecret);
        EXPECT_TRUE(AllZero(g_released));
        g_released.clear();
        wiped::Free(moved, &Inspect);
        EXPECT_TRUE(AllZero(g_released));
    }
}

TEST(WipedMemory, CallocStrdupAndTheEdges) {
    auto* zeros = static_cast<unsigned char*>(wiped::Calloc(3, 700));
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(wiped::UsableSize(zeros), 2100u);
    EXPECT_TRUE(AllZero({zeros, zeros + 2100}));
    wiped::Free(zeros);

    char* copy = wiped::Strdup(kSecret);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, kSecret);
    g_released.clear();
    wiped::Free(copy, &Inspect);
    EXPECT_TRUE(AllZero(g_released));
    EXPECT_FALSE(g_released.empty());

    EXPECT_EQ(wiped::Calloc(SIZE_MAX / 2, 3), nullptr);  // count * size overflows
    EXPECT_EQ(wiped::Malloc(SIZE_MAX - 4), nullptr);     // size + header overflows
    void* fresh = wiped::Realloc(nullptr, 16);           // as malloc
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(wiped::UsableSize(fresh), 16u);
    wiped::Free(fresh);
    g_released.assign(1, 0xFF);
    wiped::Free(nullptr, &Inspect);  // nothing to release
    EXPECT_EQ(g_released.size(), 1u);
}

TEST(WipedMemory, LibcurlAllocatesThroughIt) {
    // In a child, since a block from anywhere else would break its heap. The
    // fax engine initialises libcurl the same way, so it makes no difference
    // whether an earlier test here already sent something.
    const pid_t child = ::fork();
    if (child == 0) {
        if (!fax::InitHttpTransport()) {
            ::_exit(1);
        }
        char* escaped = curl_easy_escape(nullptr, "a b/c", 5);  // "a%20b%2Fc"
        if (escaped == nullptr || std::strcmp(escaped, "a%20b%2Fc") != 0) {
            ::_exit(2);
        }
        // Our block has our size header in front: at least the text, and sane.
        const std::size_t size = wiped::UsableSize(escaped);
        if (size < sizeof "a%20b%2Fc" || size > 4096) {
            ::_exit(3);
        }
        g_released.clear();
        wiped::Free(escaped, &Inspect);
        ::_exit(AllZero(g_released) && g_released.size() > size ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed: libcurl's block was not ours";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A child that holds the secret, raises its core limit as `ulimit -c
// unlimited` would, optionally hardens itself, and crashes. Returns its wait
// status; any core file lands in `dir`.
int CrashWithSecret(const fs::path& dir, bool harden) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(90);
        }
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &unlimited);
        if (harden) {
            fax::DisableCoreDumps();
            // Raising the limit again afterwards is refused or makes no difference.
            ::setrlimit(RLIMIT_CORE, &unlimited);
        }
        auto* held = static_cast<char*>(std::malloc(sizeof kSecret));
        std::memcpy(held, kSecret, sizeof kSecret);
        asm volatile("" : : "r"(held) : "memory");
        std::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
        ::_exit(91);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

bool FolderHoldsSecret(const fs::path& dir) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.find(kSecret) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(CoreDumps, AHardenedProcessThatCrashesWritesNoCore) {
    const testsupport::TempDir temp;
    const fs::path& dir = temp.Path();

    // Without hardening the same child leaves a core holding the secret,
    // which shows this machine writes cores where the test looks for them.
    const int plain = CrashWithSecret(dir, false);
    ASSERT_TRUE(WIFSIGNALED(plain));
    if (!WCOREDUMP(plain) || !FolderHoldsSecret(dir)) {
        GTEST_SKIP() << "this machine writes no core files into the current folder "
                        "(kernel.core_pattern), so their absence shows nothing";
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        fs::remove(entry.path());
    }

    const int hardened = CrashWithSecret(dir, true);
    ASSERT_TRUE(WIFSIGNALED(hardened));
    EXPECT_EQ(WTERMSIG(hardened), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(hardened));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_FALSE(FolderHoldsSecret(dir));
}

TEST(CoreDumps, TheSettingsHoldInTheProcess) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool done = fax::DisableCoreDumps();
        rlimit limit{};
        ::getrlimit(RLIMIT_CORE, &limit);
        const bool ok =
            done && ::prctl(PR_GET_DUMPABLE) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
