// The password and its digest never reach what faxsend prints or what the
// demo gateway logs, whether a send succeeds or fails.

#include <gtest/gtest.h>

#include <cctype>

#include "LoopbackServer.h"
#include "Processes.h"
#include "fax/FieldCoding.h"
#include "fax/HttpPost.h"
#include "fax/ReplyText.h"

namespace toolstest {
namespace {

// Looks for the password, the digest as Md5Hex writes it, and the digest in lower case, so output
// that changes the case of the hex digits is caught too.
void ExpectNoSecret(const std::string& text, const char* where) {
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    std::string lowerDigest = digest;
    for (char& c : lowerDigest) {
        // tolower is undefined for negative values, hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string& secret : {std::string(kPassword), digest, lowerDigest}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << where << " holds a secret:\n" << text;
    }
}

// Runs faxsend through one success and four failures against a live gateway, then sends raw
// requests, and searches the gateway's output only after it has stopped, when all of it has been
// written.
TEST(Secrets, NeverPrintedByFaxsendNorLoggedByTheGateway) {
    TempDir dir;
    const auto gateway = DemoGateway::StartOn8060(dir.Path());
    ASSERT_TRUE(gateway);
    const auto document = dir.Path() / "note.txt";
    WriteFile(document, "hello");
    // The settings name a host but no port, which is why the gateway has to be on 8060.
    const auto good = WriteSettings(dir.Path() / "good.ini", gateway->Address());
    // Lies outside the 127.0.2.x range that StartOn8060 uses, so no demo gateway from a parallel
    // test answers here.
    const auto down = WriteSettings(dir.Path() / "down.ini", "127.0.3.1");
    const auto badValue = dir.Path() / "bad.ini";
    WriteFile(badValue, "[ServiceSettings]\nAccountSerial=" + std::string(kSerial) +
                            "\nAccountPassword=" + std::string(kPassword) +
                            "\nServiceHost=http://x/\nServiceNamespace=x\nFaxDestination=1\n");
    // An open file is expected to give status 2 as well, so mode 0600 leaves the bad values as the
    // only reason for this refusal.
    std::filesystem::permissions(
        badValue, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto open = dir.Path() / "open.ini";
    std::filesystem::copy_file(good, open);
    // Adds to the copied mode instead of replacing it: 0600 becomes 0604, and the contents stay
    // valid.
    std::filesystem::permissions(open, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"success", {"--settings", good.string(), document.string()}, 0},
        {"gateway down", {"--settings", down.string(), document.string()}, 1},
        {"bad values", {"--settings", badValue.string(), document.string()}, 2},
        {"open settings", {"--settings", open.string(), document.string()}, 2},
        {"bad --to", {"--settings", good.string(), "--to", "12a", document.string()}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = RunFaxsend(c.args, dir.Path());
        EXPECT_EQ(run.status, c.status) << run.err;
        ExpectNoSecret(run.out, "stdout");
        ExpectNoSecret(run.err, "stderr");
    }

    // Requests that carry the digest where a careless log would copy it.
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    const std::string path(fax::kFaxSendPath);
    for (const std::string& request :
         {FormPost(path, ValidFaxBody("hi")), FormPost(path, "pwd=" + digest + "&sn=%zz"),
          FormPost(path + "?pwd=" + digest, "pwd=" + digest),
          "GET " + path + "?pwd=" + digest + " HTTP/1.0\r\n\r\n"}) {
        // The replies are ignored; Exchange returns only once the peer has closed, so each request
        // has been dealt with before the gateway is stopped.
        Exchange(gateway->Address(), gateway->Port(), request);
    }
    const std::string log = gateway->StopAndTakeOutput();
    // Shows that answered requests really were logged; without this an empty log would pass the
    // search below.
    EXPECT_NE(log.find(" 200 answer="), std::string::npos) << log;
    ExpectNoSecret(log, "the gateway's output");
}

TEST(Secrets, AnAnswerEchoingTheRequestIsPrintedMaskedAndClean) {
    TempDir dir;
    // The same digest faxsend derives from the settings below, since they hold the same serial and
    // password.
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    // A peer that answers 200 with the request's fields and terminal controls.
    const auto peer = testsupport::LoopbackServer::AtGatewayPort(
        testsupport::LoopbackServer::Answer(testsupport::LoopbackServer::Response(
            200, "OK",
            fax::AnswerBody(kNamespace, "sn=" + std::string(kSerial) + "&pwd=" + digest +
                                            " \x1b]0;owned\x07\x1b[2J"))));
    ASSERT_NE(peer, nullptr);
    const auto settings = WriteSettings(dir.Path() / "echo.ini", peer->Address());
    const auto document = dir.Path() / "note.txt";
    WriteFile(document, "hello");
    const Finished run =
        RunFaxsend({"--settings", settings.string(), document.string()}, dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the pwd value is masked; the serial stays readable. The two ESC characters and the BEL
    // each become U+FFFD (EF BF BD), while the printable rest of the sequences, such as "[2J", is
    // kept as plain text.
    EXPECT_EQ(run.out, "sn=" + std::string(kSerial) +
                           "&pwd=*** \xEF\xBF\xBD]0;owned\xEF\xBF\xBD\xEF\xBF\xBD[2J\n");
    ExpectNoSecret(run.out, "stdout");
}

}  // namespace
}  // namespace toolstest
