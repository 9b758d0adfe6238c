// Peers that would hold a send open: one that answers at once and trickles
// bytes while never taking the upload, and one that takes it too slowly.
// Every send still ends within its documented bounds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "SendResultParts.h"
#include "SharedValues.h"
#include "fax/HttpPost.h"
#include "fax/SendFax.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using testsupport::Connection;
using testsupport::KindOf;
using testsupport::kTempuriNs;
using testsupport::kTimeSlack;
using testsupport::LoopbackServer;
using testsupport::ReasonOf;

// Content larger than what the two sockets' buffers take in, so a peer that
// does not read stalls the upload.
const std::string& LargeContent() {
    static const std::string content = "1.doc," + std::string(24 * 1024 * 1024, 'Q');
    return content;
}

fax::FaxFields Fields() {
    return {"SDK-BBX-010-18057",
            "0123456789ABCDEF0123456789ABCDEF",
            "01012345678",
            LargeContent(),
            "title",
            "",
            ""};
}

TEST(HostilePeer, CeilingIsConnectUploadAtTheMinimumRateAndReply) {
    fax::Endpoint endpoint{"127.0.0.1", 8060, 1000ms, 2000ms};
    endpoint.minUploadRate = 1000;
    EXPECT_EQ(fax::SendCeiling(endpoint, 0), 3000ms);
    EXPECT_EQ(fax::SendCeiling(endpoint, 2500), 5500ms);
    EXPECT_EQ(fax::SendCeiling(fax::Endpoint{}, 16 * 1024 * 60), 180000ms);  // the defaults
}

// Answers 200 at once, then sends a byte every 100 ms and never reads: the
// reply keeps moving, the upload does not.
TEST(HostilePeer, PeerThatNeverTakesTheUploadFailsTheSendAfterTheReplyTimeout) {
    LoopbackServer server(
        [](Connection& c) {
            if (!c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml")) {
                return;
            }
            while (c.Send("z") && !c.WaitForStop(100ms)) {
            }
        },
        /*readRequest=*/false);
    const fax::Endpoint endpoint{"127.0.0.1", server.Port(), 1000ms, 1000ms};
    const auto started = Clock::now();
    const fax::SendResult result = fax::FaxSender(endpoint, kTempuriNs).Send(Fields());
    const auto took = Clock::now() - started;
    EXPECT_EQ(KindOf(result), fax::SendError::Timeout) << ReasonOf(result);
    EXPECT_THAT(ReasonOf(result), HasSubstr("took none of the document for 1000 ms"));
    EXPECT_GE(took, endpoint.replyTimeout);
    EXPECT_LT(took, endpoint.connectTimeout + endpoint.replyTimeout + kTimeSlack);
}

// Takes the upload steadily but slowly (a few MiB/s), and never answers.
class SlowReader {
  public:
    SlowReader() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listenFd_ < 0 ||
            ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 4) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
    }
    ~SlowReader() {
        thread_.request_stop();
        thread_.join();
        ::close(listenFd_);
    }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    std::uint16_t Port() const { return port_; }

  private:
    // Waits up to 20 ms for `fd`; false once a stop is asked for.
    static bool Ready(int fd, const std::stop_token& stop) {
        pollfd p{fd, POLLIN, 0};
        return !stop.stop_requested() && ::poll(&p, 1, 20) > 0;
    }

    void Serve(const std::stop_token& stop) {
        int fd = -1;
        while (fd < 0 && !stop.stop_requested()) {
            if (Ready(listenFd_, stop)) {
                fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        char buffer[64 * 1024];
        while (fd >= 0 && !stop.stop_requested()) {
            if (Ready(fd, stop)) {
                if (::read(fd, buffer, sizeof buffer) <= 0) {
                    break;  // the client hung up
                }
                std::this_thread::sleep_for(20ms);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::jthread thread_;
};

TEST(HostilePeer, PeerThatTakesTheUploadTooSlowlyIsCutOffAtTheCeiling) {
    SlowReader peer;
    fax::Endpoint endpoint{"127.0.0.1", peer.Port(), 1000ms, 1000ms};
    endpoint.minUploadRate = 16 * 1024 * 1024;  // the body is due within about 2 s
    const fax::FaxFields fields = Fields();
    const auto ceiling = fax::SendCeiling(endpoint, fax::BuildFaxForm(fields).Size());

    const auto started = Clock::now();
    const fax::SendResult result = fax::FaxSender(endpoint, kTempuriNs).Send(fields);
    const auto took = Clock::now() - started;
    EXPECT_EQ(KindOf(result), fax::SendError::Timeout) << ReasonOf(result);
    EXPECT_THAT(ReasonOf(result), HasSubstr("took longer than its ceiling of " +
                                            std::to_string(ceiling.count()) + " ms"));
    EXPECT_GE(took, ceiling);
    EXPECT_LT(took, ceiling + kTimeSlack);
}

}  // namespace
