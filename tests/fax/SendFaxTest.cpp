#include "fax/SendFax.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "gateway-demo/FaxRequest.h"

namespace {

using namespace std::chrono_literals;
using gateway::AnswerBody;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::LoopbackServer;

constexpr const char* kNs = "http://tempuri.org/";

fax::Endpoint Local(std::uint16_t port, std::chrono::milliseconds replyTimeout = 5000ms) {
    return {"127.0.0.1", port, 5000ms, replyTimeout};
}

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
        LoopbackServer::Answer(LoopbackServer::Response(200, "OK", AnswerBody(kNs, "875"))));
    const fax::SendOutcome outcome = fax::SendFaxTo(Local(server.Port()), kNs, kFields);
    EXPECT_TRUE(outcome) << outcome.reason;
    EXPECT_EQ(outcome.text, "875");

    const std::string expectedBody =
        "sn=SDK-BBX-010-18057&pwd=0123456789ABCDEF0123456789ABCDEF&mobile=01012345678"
        "&content=1%2Edoc%2CQUJD%2B%2F%3D%3D&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber=";
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    const std::size_t headEnd = request.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    const std::string head = request.substr(0, headEnd + 2);
    EXPECT_THAT(head, StartsWith("POST /webservice.asmx/mdFaxSend HTTP/1.0\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_THAT(head,
                HasSubstr("\r\nContent-Length: " + std::to_string(expectedBody.size()) + "\r\n"));
    EXPECT_EQ(request.substr(headEnd + 4), expectedBody);
    EXPECT_EQ(fax::BuildFaxForm(kFields).ToString(), expectedBody);
}

TEST(SendFax, StatusOutsideTwoHundredsGivesEmptyText) {
    struct Case {
        int status;
        const char* reason;
        const char* extraHeader;
    };
    for (const Case& c : {Case{500, "Internal Server Error", ""}, Case{404, "Not Found", ""},
                          Case{302, "Found", "Location: http://127.0.0.1:1/elsewhere\r\n"},
                          Case{199, "Odd", ""}, Case{300, "Multiple Choices", ""}}) {
        SCOPED_TRACE(c.status);
        std::string response = LoopbackServer::Response(c.status, c.reason, AnswerBody(kNs, "875"));
        response.insert(response.find("\r\n") + 2, c.extraHeader);
        LoopbackServer server(LoopbackServer::Answer(response));
        const fax::SendOutcome outcome = fax::SendFaxTo(Local(server.Port()), kNs, kFields);
        EXPECT_EQ(outcome.text, "");
        EXPECT_FALSE(outcome);
        if (c.status >= 200) {
            EXPECT_EQ(outcome.error, fax::SendError::HttpStatus);
            EXPECT_EQ(outcome.httpStatus, c.status);
        }
        EXPECT_EQ(server.Requests().size(), 1u);  // the redirect was not followed
    }
}

TEST(SendFax, SkipsAnInterimContinueReply) {
    LoopbackServer server(
        LoopbackServer::Answer("HTTP/1.1 100 Continue\r\n\r\n" +
                               LoopbackServer::Response(200, "OK", AnswerBody(kNs, "875"))));
    EXPECT_EQ(fax::SendFaxTo(Local(server.Port()), kNs, kFields).text, "875");
}

TEST(SendFax, ReplyWithoutAnAnswerLineIsAFailure) {
    LoopbackServer server(
        LoopbackServer::Answer(LoopbackServer::Response(200, "OK", "just one line")));
    const fax::SendOutcome outcome = fax::SendFaxTo(Local(server.Port()), kNs, kFields);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(outcome.error, fax::SendError::NoAnswer);
}

TEST(SendFax, ServerThatNeverAnswersTimesOut) {
    LoopbackServer server([](testsupport::Connection& c) { c.WaitForStop(30s); });
    const auto started = std::chrono::steady_clock::now();
    const fax::SendOutcome outcome = fax::SendFaxTo(Local(server.Port(), 1000ms), kNs, kFields);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(outcome.error, fax::SendError::Timeout);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
}

TEST(SendFax, RefusedConnectionGivesEmptyText) {
    const fax::SendOutcome outcome =
        fax::SendFaxTo(Local(testsupport::UnusedLoopbackPort()), kNs, kFields);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(outcome.error, fax::SendError::Connect);
    EXPECT_THAT(outcome.reason, HasSubstr("127.0.0.1"));
}

}  // namespace
