// A gateway that misbehaves on the wire: every case must end in an empty
// ReplyText with the documented error, within the time-outs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "SendResultParts.h"
#include "SharedValues.h"
#include "fax/HttpPost.h"
#include "fax/ReplyText.h"
#include "fax/SendFax.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fax::AnswerBody;
using ::testing::HasSubstr;
using testsupport::Connection;
using testsupport::KindOf;
using testsupport::kTempuriNs;
using testsupport::kTimeSlack;
using testsupport::LoopbackServer;
using testsupport::ReasonOf;
using testsupport::TextOf;

// A send may take at most the two time-outs plus kTimeSlack, and the endless peers can use up that
// allowance, so both are short. The trickling test waits 200ms less than kReplyTimeout between
// bytes, so this value must stay well above 200ms.
constexpr auto kConnectTimeout = 1000ms;
constexpr auto kReplyTimeout = 1000ms;

const fax::FaxFields kFields{"SDK-BBX-010-18057",
                             "0123456789ABCDEF0123456789ABCDEF",
                             "01012345678",
                             "1.doc,QUJD",
                             "title",
                             "",
                             ""};

struct Timed {
    fax::SendResult result;
    Clock::duration took;
};

// Sends kFields once through a new FaxSender aimed at the server's port. The clock starts before
// the sender is built and stops after Send returns, so took covers connecting, writing and waiting
// for the reply. The server must stay alive for the whole call.
Timed Send(const LoopbackServer& server) {
    const auto started = Clock::now();
    fax::SendResult result =
        fax::FaxSender({"127.0.0.1", server.Port(), kConnectTimeout, kReplyTimeout}, kTempuriNs)
            .Send(kFields);
    return {std::move(result), Clock::now() - started};
}

// Sends in a loop until the client goes away or the server stops.
void SendForever(Connection& c, std::string_view head, std::string_view repeated) {
    if (!c.Send(head)) {
        return;
    }
    // A failed Send is the only way out of this loop, so a client that neither hangs up nor times
    // out would keep the handler here until the server stops.
    while (c.Send(repeated)) {
    }
}

// Each fault is a handler run by its own server against one send. Some handlers hold `reply` by
// reference, so it is declared before the table and outlives every server.
TEST(NetworkFaults, BrokenExchangesGiveEmptyTextAndTheirError) {
    const std::string reply = LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, "875"));
    struct Case {
        const char* name;
        LoopbackServer::Handler handler;
        // Passed to the LoopbackServer constructor next to the handler; false only for the peer
        // that closes without reading the request.
        bool readRequest;
        fax::SendError error;
    };
    const Case cases[] = {
        {"closes before answering", [](Connection&) {}, true, fax::SendError::Other},
        {"closes at once without reading", [](Connection&) {}, false, fax::SendError::Other},
        {"resets before answering", [](Connection& c) { c.Reset(); }, true, fax::SendError::Other},
        {"resets mid-reply",
         [&](Connection& c) {
             // The last 20 bytes are held back so that the reply is still incomplete when the
             // reset arrives.
             c.Send(reply.substr(0, reply.size() - 20));
             std::this_thread::sleep_for(50ms);  // let the client take in the first part
             c.Reset();
         },
         true, fax::SendError::Other},
        {"closes short of its Content-Length",
         [&](Connection& c) { c.Send(reply.substr(0, reply.size() - 5)); }, true,
         fax::SendError::Other},
        {"status line is not HTTP",
         LoopbackServer::Answer("SSH-2.0-OpenSSH_9.2\r\n" + AnswerBody(kTempuriNs, "875")), true,
         fax::SendError::Other},
        {"bare answer without status line or headers",
         LoopbackServer::Answer(AnswerBody(kTempuriNs, "875")), true, fax::SendError::Other},
        {"status code not a number",
         LoopbackServer::Answer("HTTP/1.0 2x0 OK\r\n\r\n" + AnswerBody(kTempuriNs, "875")), true,
         fax::SendError::Other},
        {"headers forever",
         [](Connection& c) {
             // Every line here is well formed and ends properly, so only a limit on the head as a
             // whole can stop the client. Running over in the head counts as Other; ReplyTooLarge
             // is expected only for bodies.
             SendForever(c, "HTTP/1.0 200 OK\r\n", "X-Filler: " + std::string(1000, 'a') + "\r\n");
         },
         true, fax::SendError::Other},
        {"one header line without end",
         [](Connection& c) {
             // No line break ever follows, so a client that waits for the end of the line must
             // give up by itself.
             SendForever(c, "HTTP/1.0 200 OK\r\nX-Filler: ", std::string(4096, 'a'));
         },
         true, fax::SendError::Other},
        {"body without end",
         [](Connection& c) {
             // The complete answer comes first and there is no Content-Length. The text must still
             // be empty: a body that overruns the cap is refused whole, even when the answer was
             // already in it.
             SendForever(c, "HTTP/1.0 200 OK\r\n\r\n" + AnswerBody(kTempuriNs, "875") + "\r\n",
                         std::string(64 * 1024, 'z'));
         },
         true, fax::SendError::ReplyTooLarge},
        {"Content-Length far beyond the cap",
         [](Connection& c) {
             // The declared length is 10 GiB (10 * 1024 * 1024 * 1024), and filler follows for as
             // long as the client takes it.
             SendForever(c, "HTTP/1.0 200 OK\r\nContent-Length: 10737418240\r\n\r\n",
                         std::string(64 * 1024, 'z'));
         },
         true, fax::SendError::ReplyTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, destroyed at the end of the pass, so no connection or
        // handler carries over into the next one.
        LoopbackServer server(c.handler, c.readRequest);
        const Timed sent = Send(server);
        EXPECT_EQ(TextOf(sent.result), "");
        EXPECT_EQ(KindOf(sent.result), c.error) << ReasonOf(sent.result);
        // The reason has to name the host, whatever the fault was.
        EXPECT_THAT(ReasonOf(sent.result), HasSubstr("127.0.0.1"));
        // Holds for the endless peers too: 1000ms to connect, 1000ms for the reply, plus the
        // slack.
        EXPECT_LT(sent.took, kConnectTimeout + kReplyTimeout + kTimeSlack);
    }
}

// A reply of exactly the cap is still read; one byte more is a failure, and
// never a bigger buffer.
TEST(NetworkFaults, ReplyCapIsExact) {
    std::string atCap = AnswerBody(kTempuriNs, "875");
    atCap += '\0';  // what follows a zero byte is not part of the answer
    // Fills the body with 'p' up to exactly kMaxReplyBytes. The cap therefore counts the body
    // alone, as the status line and headers that Response puts before it come on top.
    atCap.resize(fax::kMaxReplyBytes, 'p');
    struct Case {
        const char* name;
        std::string body;
        std::string text;
        // No value means the send must succeed.
        std::optional<fax::SendError> error;
    };
    // Both bodies start with the same valid answer, so the single extra 'p' alone turns "875" into
    // an empty text and ReplyTooLarge.
    const Case cases[] = {
        {"at the cap", atCap, "875", std::nullopt},
        {"one byte over", atCap + "p", "", fax::SendError::ReplyTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(LoopbackServer::Answer(LoopbackServer::Response(200, "OK", c.body)));
        const Timed sent = Send(server);
        EXPECT_EQ(TextOf(sent.result), c.text);
        EXPECT_EQ(KindOf(sent.result), c.error) << ReasonOf(sent.result);
    }
}

// A peer that sends one byte just before each wait would time out keeps every
// single wait short; the bound on the whole answer still ends the send.
TEST(NetworkFaults, TricklingPeerIsCutOffByTheBoundOnTheWholeAnswer) {
    const std::string reply = LoopbackServer::Response(200, "OK", AnswerBody(kTempuriNs, "875"));
    struct Case {
        const char* name;
        std::string head;
        // Repeating this byte never completes the part that the head left open: 'O' prolongs the
        // reason phrase, 'a' the header value and 'z' the body.
        char trickled;
    };
    const Case cases[] = {
        {"in the status line", "HTTP/1.0 200 ", 'O'},
        {"in the headers", "HTTP/1.0 200 OK\r\nX-Slow: ", 'a'},
        {"in the body", "HTTP/1.0 200 OK\r\n\r\n" + AnswerBody(kTempuriNs, "875") + "\r\n", 'z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to this pass's `c`, which is sound because the server is destroyed
        // before the loop moves on.
        LoopbackServer server([&](Connection& conn) {
            if (!conn.Send(c.head)) {
                return;
            }
            // One byte goes out every 800ms (1000ms - 200ms), so a time-out that started afresh
            // with each byte would never fire. Counted over the whole answer, it fires at 1000ms,
            // after the bytes sent at about 0 and 800ms.
            const std::string one(1, c.trickled);
            // Until the client hangs up or the server stops.
            while (conn.Send(one) && !conn.WaitForStop(kReplyTimeout - 200ms)) {
            }
        });
        const Timed sent = Send(server);
        EXPECT_EQ(TextOf(sent.result), "");
        EXPECT_EQ(KindOf(sent.result), fax::SendError::Timeout) << ReasonOf(sent.result);
        EXPECT_THAT(ReasonOf(sent.result), HasSubstr("no complete reply from 127.0.0.1"));
        // The lower bound shows that the client really waited out the reply time-out instead of
        // failing early on the odd reply; the upper bound shows that the arriving bytes did not
        // extend it.
        EXPECT_GE(sent.took, kReplyTimeout);
        EXPECT_LT(sent.took, kConnectTimeout + kReplyTimeout + kTimeSlack);
    }
}

}  // namespace
