/*
 * Sends faxes over real loopback sockets and checks both the request that went out and the result
 * that came back. Most tests start a LoopbackServer with a fixed reply, pass its port to SendTo,
 * then compare the text or error kind with the requests the server recorded. The tests of
 * fax::SendFax cannot choose a port, so their server has to sit on the gateway's own port. A
 * failed send has empty text here, so the error kind and the recorded requests tell one failure
 * from another.
 */
#include "HttpMessage.h"
#include "fax/SendFax.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "ScopedEnv.h"
#include "SendResultParts.h"
#include "SharedValues.h"
#include "fax/ReplyText.h"

namespace {

using namespace std::chrono_literals;
using fax::AnswerBody;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::KindOf;
using testsupport::kTempuriNs;
using testsupport::LoopbackServer;
using testsupport::ReasonOf;
using testsupport::TextOf;

// The engine, sending to a loopback port with short time-outs.
fax::SendResult SendTo(std::uint16_t port, const fax::FaxFields& fields,
                       std::chrono::milliseconds replyTimeout = 5000ms) {
    // Only the last time-out is open to the caller; the other stays at 5 s, so a test that
    // shortens the wait for a reply changes nothing else.
    return fax::FaxSender({"127.0.0.1", port, 5000ms, replyTimeout}, kTempuriNs).Send(fields);
}

// The values stand in the order in which the form sends them. The content holds a dot, comma,
// plus, slash and equals signs and the title raw GBK bytes, so a slip in the encoding shows. The
// title literal is split before "demo" because d and e are hex digits: in one piece, the escape
// after \xD5 would run on as \xE6de.
const fax::FaxFields kFields{"SDK-BBX-010-18057",
                             "0123456789ABCDEF0123456789ABCDEF",
                             "01012345678",
                             "1.doc,QUJD+/==",
                             "sample_\xB4\xAB\xD5\xE6"
                             "demo",
                             "",
                             ""};

TEST(SendFax, PostsTheExactFormAndReturnsTheAnswer) {
    LoopbackServer server(
        LoopbackServer::Answer(LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, "875"))));
    const fax::SendResult sent = SendTo(server.Port(), kFields);
    EXPECT_TRUE(sent) << ReasonOf(sent);
    EXPECT_EQ(TextOf(sent), "875");

    // In content and title even '.' and '_' are escaped, and each GBK byte becomes one %XX in
    // upper case: \xB4\xAB gives %B4%AB. The hyphens of sn go out as they are. Empty stime and
    // srcnumber are still sent, as a name and an equals sign.
    const std::string expectedBody =
        "sn=SDK-BBX-010-18057&pwd=0123456789ABCDEF0123456789ABCDEF&mobile=01012345678"
        "&content=1%2Edoc%2CQUJD%2B%2F%3D%3D&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber=";
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    const std::string head = testsupport::HeadOf(request);
    ASSERT_FALSE(head.empty());
    EXPECT_THAT(head, StartsWith("POST /webservice.asmx/mdFaxSend HTTP/1.0\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    // The length has to count the encoded body: the two bytes "+/" of the content take six as
    // %2B%2F.
    EXPECT_THAT(head,
                HasSubstr("\r\nContent-Length: " + std::to_string(expectedBody.size()) + "\r\n"));
    EXPECT_EQ(testsupport::BodyOf(request), expectedBody);
    // Ties BuildFaxForm to the literal above, which lets later tests use it as their expected
    // body.
    EXPECT_EQ(fax::BuildFaxForm(kFields).ToString(), expectedBody);
}

TEST(SendFax, StatusOutsideTwoHundredsGivesEmptyText) {
    struct Case {
        int status;
        const char* reason;
        const char* extraHeader;
    };
    // Each reply carries a good answer in its body, so a sender that ignored the status would
    // return "875". 199 and 300 sit just outside the range on either side.
    for (const Case& c : {Case{500, "Internal Server Error", ""}, Case{404, "Not Found", ""},
                          Case{302, "Found", "Location: http://127.0.0.1:1/elsewhere\r\n"},
                          Case{199, "Odd", ""}, Case{300, "Multiple Choices", ""}}) {
        SCOPED_TRACE(c.status);
        std::string response =
            LoopbackServer::Response(c.status, c.reason, AnswerBody(kTempuriNs, "875"));
        // Puts the extra header right after the status line: the first CR LF ends that line and +2
        // steps over it. An empty header leaves the response as it was.
        response.insert(response.find("\r\n") + 2, c.extraHeader);
        LoopbackServer server(LoopbackServer::Answer(response));
        const fax::SendResult sent = SendTo(server.Port(), kFields);
        EXPECT_EQ(TextOf(sent), "");
        ASSERT_FALSE(sent);
        // For 199 the kind of error is left open; only the failure and the empty text are
        // required.
        if (c.status >= 200) {
            EXPECT_EQ(sent.error().kind, fax::SendError::HttpStatus);
            EXPECT_EQ(sent.error().httpStatus, c.status);
        }
        EXPECT_EQ(server.Requests().size(), 1u);  // the redirect was not followed
    }
}

TEST(SendFax, SkipsAnInterimContinueReply) {
    // One write holds two replies. The blank line ends the interim one, and the sender has to read
    // on to the 200 instead of taking 100 as the final status.
    LoopbackServer server(
        LoopbackServer::Answer("HTTP/1.1 100 Continue\r\n\r\n" +
                               LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, "875"))));
    EXPECT_EQ(TextOf(SendTo(server.Port(), kFields)), "875");
}

TEST(SendFax, ReplyWithoutAnAnswerLineIsAFailure) {
    // The status is fine and the body is not empty, so the failure must come from reading the
    // body: NoAnswer, not HttpStatus.
    LoopbackServer server(
        LoopbackServer::Answer(LoopbackServer::Response(200, "OK", "just one line")));
    const fax::SendResult sent = SendTo(server.Port(), kFields);
    EXPECT_EQ(TextOf(sent), "");
    EXPECT_EQ(KindOf(sent), fax::SendError::NoAnswer);
}

TEST(SendFax, ServerThatNeverAnswersTimesOut) {
    // The server holds the connection for up to 30 s, far past the 1000ms the client waits, so it
    // is the client that gives up.
    LoopbackServer server([](testsupport::Connection& c) { c.WaitForStop(30s); });
    const auto started = std::chrono::steady_clock::now();
    const fax::SendResult sent = SendTo(server.Port(), kFields, 1000ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(TextOf(sent), "");
    EXPECT_EQ(KindOf(sent), fax::SendError::Timeout);
    // The 100ms of slack allows for timer rounding. The upper bound is loose enough for a busy
    // machine, yet well below the server's 30 s.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
}

TEST(SendFax, RefusedConnectionGivesEmptyText) {
    const fax::SendResult sent = SendTo(testsupport::UnusedLoopbackPort(), kFields);
    EXPECT_EQ(TextOf(sent), "");
    EXPECT_EQ(KindOf(sent), fax::SendError::Connect);
    EXPECT_THAT(ReasonOf(sent), HasSubstr("127.0.0.1"));
}

// SendFax itself, as the window calls it: to ServiceHost's port 8060, the
// answer or an empty ReplyText.
TEST(SendFax, SendsToTheSettingsHostOnPort8060AndReturnsReplyText) {
    struct Case {
        const char* name;
        std::string response;
        const char* replyText;
    };
    const Case cases[] = {
        {"answer", LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, "875")), "875"},
        {"error status", LoopbackServer::Response(500, "Error", AnswerBody(kTempuriNs, "875")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ServiceSettings has no field set here for a port, so the server must listen on 8060, and
        // its address becomes the host. It is closed at the end of each round, before the next one
        // is opened.
        const auto server = LoopbackServer::AtGatewayPort(LoopbackServer::Answer(c.response));
        fax::ServiceSettings settings;
        settings.ServiceHost = server->Address();
        settings.ServiceNamespace = kTempuriNs;
        EXPECT_EQ(fax::SendFax(settings, kFields.sn, kFields.pwd, kFields.mobile,
                               "1.doc,QUJD+/==", kFields.title, "", ""),
                  c.replyText);
        const auto requests = server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_THAT(requests[0], HasSubstr("\r\nHost: " + server->Address() + ":8060\r\n"));
        // The content passed above as a literal equals the one in kFields, so both ways of sending
        // must give the same body.
        EXPECT_EQ(testsupport::BodyOf(requests[0]), fax::BuildFaxForm(kFields).ToString());
    }
}

TEST(SendFax, ANothingListeningHostGivesEmptyReplyText) {
    fax::ServiceSettings settings;
    {
        // The server lives only inside this block. Its address is kept, and once the block ends
        // nothing listens there any more, so the send below meets a closed port.
        const auto gone = LoopbackServer::AtGatewayPort({});
        settings.ServiceHost = gone->Address();
    }
    settings.ServiceNamespace = kTempuriNs;
    EXPECT_EQ(fax::SendFax(settings, "sn", "pwd", "1", "c", "t", "", ""), "");
}

// libcurl honours the proxy variables. Without them the request goes straight
// to the gateway, its target in origin form; with http_proxy it goes to the
// proxy, in absolute form.
TEST(SendFax, GoesStraightToTheHostUnlessAProxyVariableIsSet) {
    const std::string reply = LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, "875"));
    LoopbackServer gateway(LoopbackServer::Answer(reply));
    LoopbackServer proxy(LoopbackServer::Answer(reply));
    const std::string gatewayUrl =
        "http://127.0.0.1:" + std::to_string(gateway.Port()) + "/webservice.asmx/mdFaxSend";
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> unset;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        unset.push_back(std::make_unique<testsupport::ScopedEnv>(name, std::nullopt));
    }

    EXPECT_EQ(TextOf(SendTo(gateway.Port(), kFields)), "875");
    ASSERT_EQ(gateway.Requests().size(), 1u);
    EXPECT_THAT(gateway.Requests()[0], StartsWith("POST /webservice.asmx/mdFaxSend HTTP/1.0\r\n"));
    EXPECT_THAT(gateway.Requests()[0], Not(HasSubstr("Proxy-Connection")));

    {
        // Set for this one send only. The proxy answers with the same reply as the gateway, so the
        // text "875" cannot tell which of them was asked; the request counts below do.
        const testsupport::ScopedEnv viaProxy("http_proxy",
                                              "http://127.0.0.1:" + std::to_string(proxy.Port()));
        EXPECT_EQ(TextOf(SendTo(gateway.Port(), kFields)), "875");
    }
    // Still the one request from the direct send: the second never reached the gateway.
    EXPECT_EQ(gateway.Requests().size(), 1u);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_THAT(proxy.Requests()[0], StartsWith("POST " + gatewayUrl + " HTTP/1.0\r\n"));
}

}  // namespace
