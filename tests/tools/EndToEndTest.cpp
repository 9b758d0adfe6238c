// faxsend against fax-gateway-demo (and a few misbehaving peers) on port 8060
// of a loopback address of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "Processes.h"
#include "fax/ReplyText.h"
#include "fax/UniqueFd.h"

namespace toolstest {
namespace {

// The seed is fixed, so a given size yields the same bytes in every run and a failure can be
// repeated. Each character keeps the low 8 bits of a 64-bit number, so zero bytes and bytes above
// 127 turn up as well.
std::string RandomBytes(std::size_t size) {
    std::mt19937_64 random(20240611);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Counts line ends, not pieces of text: "a\n" is 1 and "a" without its end is 0. A count of 1 thus
// also requires that the message is ended.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The order of the members matters: the gateway is started with the folder's path, so the folder
// must exist first, and members are destroyed in reverse, so the gateway goes before its folder.
// The gateway pointer can be null, which is why each test asserts it before anything else.
class FaxsendAgainstGateway : public ::testing::Test {
  protected:
    TempDir dir_;
    std::unique_ptr<DemoGateway> gateway_ = DemoGateway::StartOn8060(dir_.Path());

    // Dereferences the gateway pointer, so it may be called only after the test has asserted it.
    std::filesystem::path ClientSettings(std::string_view password = kPassword) {
        return WriteSettings(dir_.Path() / "client.ini", gateway_->Address(), password);
    }
};

TEST_F(FaxsendAgainstGateway, StoresEachDocumentByteForByteAndPrintsItsId) {
    ASSERT_TRUE(gateway_);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The text mixes CR LF with a bare LF, so a conversion of line ends in either direction would
    // show. The 5 MiB of random bytes would reveal a stop at a zero byte or a limit on a single
    // buffer.
    const Case cases[] = {
        {"empty", ""},
        {"small text", "Dear reader,\r\nthe invoice is attached.\n"},
        {"5 MiB binary", RandomBytes(5 * 1024 * 1024)},
    };
    const auto settings = ClientSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = dir_.Path() / "document.bin";
        WriteFile(document, c.bytes);
        // Taken before each send because the outbox keeps the documents of earlier cases; the
        // check below is for exactly one more.
        const auto before = gateway_->Stored();

        const Finished run =
            RunFaxsend({"--settings", settings.string(), document.string()}, dir_.Path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");  // not a terminal: no progress line
        // Ends the test on empty output, since size() - 1 below would wrap round to a huge number.
        ASSERT_FALSE(run.out.empty());
        // Drops the last character and then requires that it was a line end and nothing else:
        // "123\n" gives the id 123, which must also be the name of the stored file.
        const std::string id = run.out.substr(0, run.out.size() - 1);
        EXPECT_EQ(run.out, id + "\n");
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;

        ASSERT_EQ(gateway_->Stored().size(), before.size() + 1);
        const auto stored = gateway_->Outbox() / id;
        ASSERT_TRUE(std::filesystem::exists(stored));
        const std::string bytes = ReadFile(stored);
        EXPECT_EQ(bytes.size(), c.bytes.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, up
        // to 5 MiB each. The size check above already gives readable numbers for a shortened
        // document.
        EXPECT_TRUE(bytes == c.bytes);
    }
}

TEST_F(FaxsendAgainstGateway, WrongPasswordGetsTheDocumentedAnswerAndNothingIsStored) {
    ASSERT_TRUE(gateway_);
    const auto document = dir_.Path() / "note.txt";
    WriteFile(document, "hello");
    const Finished run =
        RunFaxsend({"--settings", ClientSettings("not-the-password").string(), document.string()},
                   dir_.Path());
    // A refusal: the answer on standard output, its own status, and why.
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "-1\n");
    EXPECT_EQ(run.err,
              "faxsend: the gateway refused the fax with answer -1 (on the demo gateway: wrong "
              "serial or password; check AccountSerial and AccountPassword)\n");
    // The refusal must come before anything is written, so the outbox is checked as well as the
    // answer.
    EXPECT_TRUE(gateway_->Stored().empty());
}

TEST_F(FaxsendAgainstGateway, ToReplacesTheDestinationForThisSend) {
    ASSERT_TRUE(gateway_);
    const auto document = dir_.Path() / "note.txt";
    WriteFile(document, "hello");
    const Finished run = RunFaxsend(
        {"--settings", ClientSettings().string(), "--to", "02098765432", document.string()},
        dir_.Path());
    EXPECT_EQ(run.status, 0);
    const std::string log = gateway_->StopAndTakeOutput();
    EXPECT_NE(log.find("for 02098765432"), std::string::npos) << log;
    // The number from the settings must be absent from the log too; finding the new one alone
    // would not rule out a second send to the old destination.
    EXPECT_EQ(log.find(std::string("for ") + std::string(kDestination)), std::string::npos) << log;
}

TEST_F(FaxsendAgainstGateway, DrawsAProgressLineOnlyWhenStandardErrorIsATerminal) {
    ASSERT_TRUE(gateway_);
    const auto document = dir_.Path() / "big.bin";
    WriteFile(document, RandomBytes(3 * 1024 * 1024));

    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal, and
    // O_CLOEXEC closes the master in the child, so the parent alone reads from it.
    const fax::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master);
    // Access has to be granted and the pair unlocked before the slave can be opened below.
    ASSERT_EQ(::grantpt(master.Get()), 0);
    ASSERT_EQ(::unlockpt(master.Get()), 0);
    std::string terminalOutput;
    {
        const fax::UniqueFd slave(::open(::ptsname(master.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(slave);
        // The slave is passed as the child's standard error, the stream whose kind decides whether
        // progress is drawn. The document of 3 MiB gives the program something to show progress
        // on.
        ChildProcess child({FAXSEND_EXE, "--no-journal", "--settings", ClientSettings().string(),
                            document.string()},
                           dir_.Path() / "pty.out", "", slave.Get());
        // Read while it runs, so a full terminal buffer never stalls it; the
        // parent's copy of the slave keeps reads after its exit from failing.
        const auto readAvailable = [&](int waitMs) {
            // Waits up to waitMs for the first bytes only; after a read the wait becomes 0, so the
            // loop takes what is already there and returns. A read that gives nothing or fails
            // returns too, because poll also reports a hang-up as ready and the loop would
            // otherwise spin.
            pollfd p{master.Get(), POLLIN, 0};
            while (::poll(&p, 1, waitMs) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(master.Get(), buffer, sizeof buffer);
                if (got <= 0) {
                    return;
                }
                terminalOutput.append(buffer, static_cast<std::size_t>(got));
                waitMs = 0;
            }
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Each turn blocks for 50 ms at most when the terminal is quiet, so the child's exit is
        // noticed soon. The deadline keeps a child that never ends from hanging the test.
        while (child.Running() && std::chrono::steady_clock::now() < deadline) {
            readAvailable(50);
        }
        // Collects what the child wrote between the last read and its exit, which is where the
        // final 100% may be.
        readAvailable(0);
        // Compared with an optional holding 0, so having no exit status fails the test just as a
        // nonzero one does.
        EXPECT_EQ(child.Wait(0ms), std::optional<int>(0));
    }
    EXPECT_NE(terminalOutput.find("faxsend: sent "), std::string::npos) << terminalOutput;
    EXPECT_NE(terminalOutput.find("(100%)"), std::string::npos) << terminalOutput;
    EXPECT_NE(terminalOutput.find('\r'), std::string::npos) << "the line is redrawn in place";
}

TEST(FaxsendExitStatus, UsageSettingsAndDocumentErrorsExitTwoWithOneLine) {
    TempDir dir;
    // No gateway listens at this address. A run that got past its checks and tried to send would
    // exit with 1, so status 2 below shows that the error was found before any connection.
    const auto good = WriteSettings(dir.Path() / "good.ini", "127.0.3.1");
    const auto document = dir.Path() / "note.txt";
    WriteFile(document, "hello");
    const auto open = dir.Path() / "open.ini";
    std::filesystem::copy_file(good, open);
    // Adds one bit to a copy of good settings, so reading by the group is the only thing wrong
    // with this file.
    std::filesystem::permissions(open, std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    const auto incomplete = dir.Path() / "incomplete.ini";
    WriteFile(incomplete, "[ServiceSettings]\nAccountSerial=bad\n");
    // The mode is narrowed to the owner because a plain new file may be readable by others; the
    // program would then refuse it for its mode and never reach the keys under test.
    std::filesystem::permissions(
        incomplete, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto missing = dir.Path() / "missing.pdf";
    // A 1 MiB limit and a document just over it: refused before reading.
    const auto limited = WriteSettings(dir.Path() / "limited.ini", "127.0.3.1");
    // The temporary stream is closed at the end of the statement, so the added key is on disk
    // before the program runs.
    std::ofstream(limited, std::ios::app) << "MaxDocumentMiB=1\n";
    const auto large = dir.Path() / "large.pdf";
    WriteFile(large, "");
    // Sets the length without writing any content: 1024 * 1024 + 1 is 1048577 bytes, one more than
    // the limit and the number the message must name.
    std::filesystem::resize_file(large, 1024 * 1024 + 1);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string errorStart;  // the line begins with this
        std::string errorPart;   // ...and holds this
    };
    // Where a case gives both texts, the start identifies the error and the second part its
    // detail. For the settings with bad and missing keys, the start names the bad AccountSerial
    // and the part the missing FaxDestination, so both must be reported in the same line.
    const Case cases[] = {
        {"no file named", {"--settings", good.string()}, "faxsend: FILE is required", "--help"},
        {"unknown option",
         {"--fast", document.string()},
         "faxsend: The following argument was not expected: --fast",
         "--help"},
        {"missing document",
         {"--settings", good.string(), missing.string()},
         "faxsend: Cannot open file \"" + missing.string() + "\". No such file or directory.",
         ""},
        {"document is a folder",
         {"--settings", good.string(), dir.Path().string()},
         "faxsend: Cannot open file \"" + dir.Path().string() + "\". Is a directory.",
         ""},
        {"document over the limit",
         {"--settings", limited.string(), large.string()},
         "faxsend: File \"" + large.string() + "\" is too large to send: 1048577 bytes",
         "more than the limit of 1048576 bytes (MaxDocumentMiB in the settings)"},
        {"missing settings",
         {"--settings", (dir.Path() / "none.ini").string(), document.string()},
         "faxsend: Cannot read settings file",
         "No such file or directory"},
        {"settings others may read",
         {"--settings", open.string(), document.string()},
         "faxsend: Settings file \"" + open.string() + "\" holds a password",
         "chmod 600"},
        {"settings with bad and missing keys",
         {"--settings", incomplete.string(), document.string()},
         "faxsend: Settings file \"" + incomplete.string() + "\" cannot be used: AccountSerial",
         "; FaxDestination is missing"},
        {"--to with a letter",
         {"--settings", good.string(), "--to", "0101234567x", document.string()},
         "faxsend: --to \"0101234567x\" is not a fax number",
         "digits only"},
        {"--to empty",
         {"--settings", good.string(), "--to", "", document.string()},
         "faxsend: --to \"\" is not a fax number",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = RunFaxsend(c.args, dir.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Exactly one line end: several problems have to share one line, and no usage text may
        // follow.
        EXPECT_EQ(Lines(run.err), 1U) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.errorStart)) << run.err;
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    }
}

// Neither run names a settings file or a document, so both options must be handled before those
// are asked for.
TEST(FaxsendExitStatus, HelpAndVersionExitZero) {
    TempDir dir;
    const Finished version = RunFaxsend({"--version"}, dir.Path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("faxsend ") + PROJECT_VERSION_TEXT + "\n");

    const Finished help = RunFaxsend({"--help"}, dir.Path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: faxsend [OPTIONS] FILE"), std::string::npos) << help.out;
    for (const char* option :
         {"--settings FILE", "--to NUMBER", "Exit status", "3 when that answer is a refusal"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST(FaxsendExitStatus, GatewayDownExitsOneSayingWhy) {
    TempDir dir;
    // Nothing listens on 127.0.3.1: the gateways of these tests use 127.0.2.x.
    const auto settings = WriteSettings(dir.Path() / "down.ini", "127.0.3.1");
    const auto document = dir.Path() / "note.txt";
    WriteFile(document, "hello");
    const Finished run =
        RunFaxsend({"--settings", settings.string(), document.string()}, dir.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err), 1U) << run.err;
    // Only the start is fixed, up to the address and port.
    EXPECT_TRUE(run.err.starts_with("faxsend: send failed: cannot connect to 127.0.3.1:8060"))
        << run.err;
}

// A peer on 8060 that answers every POST the same way.
class FixedAnswerServer {
  public:
    FixedAnswerServer(int status, std::string body) {
        // The handler keeps its own copies of status and body, since it runs on the server's
        // threads after the constructor's parameters are gone.
        server_.Post(".*", [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "text/xml");
        });
        // httplib's default also sets SO_REUSEPORT, which lets a test in
        // another process bind the same address and take this peer's requests.
        server_.set_socket_options([](auto sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        for (int host = 1; host <= 250 && address_.empty(); ++host) {
            const std::string candidate = "127.0.4." + std::to_string(host);
            if (server_.bind_to_port(candidate, 8060)) {
                address_ = candidate;
            }
        }
        // No address was free, so no thread is started and the address stays empty; a test must
        // assert Address() before it uses the peer.
        if (address_.empty()) {
            return;
        }
        // The port is already bound here, and the call blocks until stop(), so it needs a thread
        // of its own.
        thread_ = std::jthread([this] { server_.listen_after_bind(); });
        // A stop() that comes before the loop runs is lost and the join would
        // hang: wait until it serves (bounded; a failed wait fails the test).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(server_.is_running()) << "the peer did not start serving";
    }
    // stop() makes the serving call return. The jthread's own stop request would not, as the
    // lambda takes no stop token, and its join after this body would then wait forever.
    ~FixedAnswerServer() { server_.stop(); }
    const std::string& Address() const { return address_; }

  private:
    httplib::Server server_;
    std::string address_;
    std::jthread thread_;  // declared last: joined before the server goes
};

TEST(FaxsendExitStatus, FailedSendsExitOneNamingTheReason) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string line;
    };
    // The first body does hold an answer, 1, which would count as success with status 200; the
    // HTTP status has to win, and the answer is only quoted in the error.
    const Case cases[] = {
        {"HTTP error status", 500, "<?xml?>\r\n<string>1</string>",
         "faxsend: send failed: the gateway answered with HTTP status 500: \"1\"\n"},
        {"reply of one line", 200, "<?xml version=\"1.0\"?>",
         "faxsend: send failed: the gateway's reply holds no answer line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder and peer are new for each case and go at its end, so the address is free again
        // for the next.
        TempDir dir;
        FixedAnswerServer peer(c.status, c.body);
        ASSERT_FALSE(peer.Address().empty());
        const auto settings = WriteSettings(dir.Path() / "peer.ini", peer.Address());
        const auto document = dir.Path() / "note.txt";
        WriteFile(document, "hello");
        const Finished run =
            RunFaxsend({"--settings", settings.string(), document.string()}, dir.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line);
    }
}

TEST(FaxsendExitStatus, ANegativeAnswerIsARefusalAnyOtherAnswerIsNot) {
    struct Case {
        const char* answer;
        int status;
        std::string err;
    };
    // Only a minus followed by nothing but digits is a refusal, so "-" and "-1x" pass as ordinary
    // answers with status 0. -7 gets the general advice, while -4 is one the program can explain
    // for the demo gateway.
    const Case cases[] = {
        {"1234567890", 0, ""},
        {"0", 0, ""},
        {"-", 0, ""},
        {"-1x", 0, ""},
        {"-7", 3,
         "faxsend: the gateway refused the fax with answer -7; see the gateway's description "
         "of its answers or ask its operator\n"},
        {"-4", 3,
         "faxsend: the gateway refused the fax with answer -4 (on the demo gateway: the "
         "request is over 32 MiB; send a smaller document)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TempDir dir;
        FixedAnswerServer peer(200, fax::AnswerBody(kNamespace, c.answer));
        ASSERT_FALSE(peer.Address().empty());
        const auto settings = WriteSettings(dir.Path() / "peer.ini", peer.Address());
        const auto document = dir.Path() / "note.txt";
        WriteFile(document, "hello");
        const Finished run =
            RunFaxsend({"--settings", settings.string(), document.string()}, dir.Path());
        EXPECT_EQ(run.status, c.status);
        // The answer is printed in every case, refused or not, so a script can read it from
        // standard output and use the status to tell the two apart.
        EXPECT_EQ(run.out, std::string(c.answer) + "\n");
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace toolstest
