// fax-gateway-demo on its own: what it answers to requests no client of ours
// would send, and that it keeps serving afterwards.

#include <gtest/gtest.h>

#include <cctype>

#include "Processes.h"
#include "fax/FieldCoding.h"
#include "fax/HttpPost.h"
#include "fax/ReplyText.h"
#include "fax/SendFax.h"

namespace toolstest {
namespace {

// The digest is taken over serial and password joined without a separator. The defaults give the
// demo account's valid pwd.
std::string Digest(std::string_view serial = kSerial, std::string_view password = kPassword) {
    return fax::Md5Hex(std::string(serial) + std::string(password));
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A body with the given fields, each written exactly as given.
std::string Body(std::string_view sn, std::string_view pwd, std::string_view mobile,
                 std::string_view content) {
    // Nothing is escaped here, so callers must percent-encode what should arrive intact. This is
    // also what lets the cases send broken escapes such as "%zz".
    return "sn=" + std::string(sn) + "&pwd=" + std::string(pwd) + "&mobile=" + std::string(mobile) +
           "&content=" + std::string(content) + "&title=t&stime=&srcnumber=";
}

TEST(GatewayAlone, AnswersEachMalformedRequestAsDocumentedAndKeepsServing) {
    TempDir dir;
    // Port 0 lets the system pick a free port, so requests must go to gateway->Port().
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.3", 0);
    ASSERT_TRUE(gateway);
    const std::string path(fax::kFaxSendPath);
    const std::string digest = Digest();
    const std::string goodContent = fax::EncodeFormField("1.doc," + fax::Base64Encode("hi"));
    // One byte over 32 MiB, that is 33554433 bytes, the smallest body past the limit.
    const std::string oversized(32 * 1024 * 1024 + 1, 'a');

    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string answer;  // the answer text; empty for a reply not in the answer form
    };
    // Faults in the fax request itself are mostly answered with HTTP 200 and a negative code in
    // the body: -5 for a malformed request, -1 for credentials, -2 for the destination, -3 for the
    // content and -4 for size. A POST without a length pairs 411 with -5. Other operations, paths
    // and methods get a plain HTTP error status. Each credential, destination or content case has
    // one fault and is otherwise valid, so the code can be traced to that fault; the lower-case
    // digest case shows that the comparison is case-sensitive.
    const Case cases[] = {
        {"bad escape", FormPost(path, Body(kSerial, digest, kDestination, "1.doc%2C%zz")), 200,
         "-5"},
        {"escape cut short at the end", FormPost(path, Body(kSerial, digest, kDestination, "%4")),
         200, "-5"},
        {"escape in a name", FormPost(path, "s%n=1&" + Body(kSerial, digest, kDestination, "x")),
         200, "-5"},
        {"no content field",
         FormPost(path, "sn=" + std::string(kSerial) + "&pwd=" + digest +
                            "&mobile=" + std::string(kDestination)),
         200, "-5"},
        {"no sn field", FormPost(path, "pwd=" + digest + "&mobile=1&content=" + goodContent), 200,
         "-5"},
        {"pwd given twice",
         FormPost(path, Body(kSerial, digest, kDestination, goodContent) + "&pwd=" + digest), 200,
         "-5"},
        {"empty body", FormPost(path, ""), 200, "-5"},
        {"wrong password",
         FormPost(path, Body(kSerial, Digest(kSerial, "guess"), kDestination, goodContent)), 200,
         "-1"},
        {"lower-case digest",
         FormPost(path, Body(kSerial, Lower(digest), kDestination, goodContent)), 200, "-1"},
        {"other serial",
         FormPost(path, Body("DEM-ACC-123-45679", Digest("DEM-ACC-123-45679"), kDestination,
                             goodContent)),
         200, "-1"},
        {"destination with letters",
         FormPost(path, Body(kSerial, digest, "0101234567x", goodContent)), 200, "-2"},
        {"empty destination", FormPost(path, Body(kSerial, digest, "", goodContent)), 200, "-2"},
        {"content without a comma", FormPost(path, Body(kSerial, digest, kDestination, "aGk%3D")),
         200, "-3"},
        {"content without a name", FormPost(path, Body(kSerial, digest, kDestination, "%2CaGk%3D")),
         200, "-3"},
        {"content not Base64",
         FormPost(path, Body(kSerial, digest, kDestination, "1.doc%2C%40%40%40%40")), 200, "-3"},
        {"Base64 of a wrong length",
         FormPost(path, Body(kSerial, digest, kDestination, "1.doc%2CaGk")), 200, "-3"},
        {"Base64 with a line break",
         FormPost(path, Body(kSerial, digest, kDestination, "1.doc%2CaGk%3D%0D%0AaGk%3D")), 200,
         "-3"},
        {"body over the limit", FormPost(path, oversized), 200, "-4"},
        {"POST without a length",
         "POST " + path + " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n",
         411, "-5"},
        {"an operation the service does not have",
         FormPost("/webservice.asmx/mdFaxSend2", ValidFaxBody("hi")), 500, ""},
        {"a path outside the service", FormPost("/upload", ValidFaxBody("hi")), 404, ""},
        {"GET", "GET " + path + " HTTP/1.0\r\n\r\n", 405, ""},
    };
    // All cases go to the same gateway process, so a request that crashed or wedged it would make
    // the following ones fail too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = Exchange(gateway->Address(), gateway->Port(), c.request);
        EXPECT_EQ(reply.status, c.status) << reply.head;
        if (c.answer.empty()) {
            EXPECT_FALSE(fax::HasAnswerLine(reply.body)) << reply.body;
        } else {
            // The whole body is compared, down to the line break after the XML declaration and the
            // namespace, since clients parse this text.
            EXPECT_EQ(reply.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"" +
                                      std::string(kNamespace) + "\">" + c.answer + "</string>");
        }
    }
    // Checked before the valid request below, so that its file is the only one that can appear in
    // the outbox.
    EXPECT_TRUE(gateway->Stored().empty());

    // Still serving: a correct request is stored and answered with its id.
    const std::string document("%PDF\0\xFF", 6);
    const HttpReply reply =
        Exchange(gateway->Address(), gateway->Port(), FormPost(path, ValidFaxBody(document)));
    EXPECT_EQ(reply.status, 200);
    // The answer to a stored fax is its id, which is also the name of the file in the outbox.
    const std::string id = fax::ExtractReplyText(reply.body, kNamespace);
    // An assertion rather than an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(gateway->Stored().size(), 1U);
    EXPECT_EQ(gateway->Stored().front().filename().string(), id);
    EXPECT_EQ(ReadFile(gateway->Stored().front()), document);
}

TEST(GatewayAlone, RefusesToListenBeyondLoopbackAndStopsCleanly) {
    TempDir dir;
    const auto settings = WriteSettings(dir.Path() / "g.ini", "127.0.0.1");
    // Refused are the wildcard addresses of both families, an address outside loopback, a host
    // name that would need resolving, and the short form 127.1, which some parsers read as
    // 127.0.0.1.
    for (const char* address : {"0.0.0.0", "192.0.2.1", "localhost", "::", "127.1"}) {
        SCOPED_TRACE(address);
        // The settings file itself names a loopback address, so the refusal can only come from the
        // --listen argument.
        const Finished run = RunToEnd(
            {GATEWAY_EXE, "--settings", settings.string(), "--listen", address, "--port", "0"},
            dir.Path(), 20s);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "fax-gateway-demo: --listen \"" + std::string(address) +
                               "\" is not a loopback address; the demo gateway listens only on "
                               "127.0.0.0/8 (such as 127.0.0.1) or ::1\n");
    }

    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.3", 0);
    ASSERT_TRUE(gateway);
    // The port was requested as 0, so a positive value shows that the one actually bound was
    // reported back.
    EXPECT_GT(gateway->Port(), 0);
    // The process has to be stopped before the output is searched, since the "stopped" line is
    // part of what is checked.
    const std::string output = gateway->StopAndTakeOutput();
    EXPECT_NE(output.find("listening on 127.0.0.3:" + std::to_string(gateway->Port()) + "\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("fax-gateway-demo: stopped"), std::string::npos) << output;
}

}  // namespace
}  // namespace toolstest
