// WinHTTP's exchange against a hostile peer on loopback: every case ends
// within the time-outs with the same verdict as the libcurl build.

// winsock2.h before windows.h, which would pull in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "fax/HttpExchange.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::AnyOf;
using ::testing::HasSubstr;

constexpr auto kConnectTimeout = 2000ms;
constexpr auto kReplyTimeout = 1500ms;
// Slack for a loaded machine under Wine.
constexpr auto kSlack = 4000ms;
constexpr auto kHeadersTimeout = 30000ms;
// How long a trickling peer keeps going before it gives up by itself.
constexpr auto kTrickleFor = 20s;

// One connection on 127.0.0.1 at a port the system picks: reads the request
// (head and Content-Length body), then runs the script on the socket. The
// destructor stops the script and joins.
class Peer {
  public:
    using Script = std::function<void(Peer&)>;

    explicit Peer(Script script) : script_(std::move(script)) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listen_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_, 1);
        int size = sizeof address;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        stop_ = true;
        ::closesocket(listen_);
        thread_.join();
        ::WSACleanup();
    }

    std::uint16_t Port() const { return port_; }
    // Whether the client ended the connection while the peer was sending.
    bool ClientGone() const { return clientGone_; }

    // Writes all bytes; false once the client is gone or the peer stops.
    bool Send(std::string_view bytes) {
        while (!bytes.empty() && !stop_) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(client_, &writable);
            timeval wait{0, 100000};
            if (::select(0, nullptr, &writable, nullptr, &wait) <= 0) {
                continue;
            }
            const int sent = ::send(client_, bytes.data(), static_cast<int>(bytes.size()), 0);
            if (sent <= 0) {
                clientGone_ = true;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return !stop_;
    }
    // Sends one byte of `bytes` per step, then keeps trickling spaces, until
    // the client leaves or kTrickleFor has passed.
    void Trickle(std::string_view bytes, std::chrono::milliseconds step) {
        const auto until = Clock::now() + kTrickleFor;
        std::size_t at = 0;
        while (Clock::now() < until) {
            const std::string_view next = at < bytes.size() ? bytes.substr(at++, 1) : " ";
            if (!Send(next)) {
                return;
            }
            std::this_thread::sleep_for(step);
        }
    }
    // Sends `head`, then `repeated` over and over until the client leaves or
    // `limit` bytes have gone.
    void Flood(std::string_view head, std::string_view repeated, std::size_t limit) {
        std::size_t sent = head.size();
        if (!Send(head)) {
            return;
        }
        while (sent < limit && Send(repeated)) {
            sent += repeated.size();
        }
    }

  private:
    void Serve() {
        client_ = ::accept(listen_, nullptr, nullptr);
        if (client_ == INVALID_SOCKET) {
            return;
        }
        DWORD wait = 10000;
        ::setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait),
                     sizeof wait);
        if (ReadRequest()) {
            script_(*this);
        }
        ::shutdown(client_, SD_SEND);
        ::closesocket(client_);
    }
    bool ReadRequest() {
        std::string request;
        char buffer[4096];
        std::size_t length = 0;
        std::size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos || request.size() < headEnd + 4 + length) {
            const int got = ::recv(client_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return false;
            }
            request.append(buffer, static_cast<std::size_t>(got));
            if (headEnd == std::string::npos &&
                (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t field = request.find("Content-Length: ");
                if (field != std::string::npos && field < headEnd) {
                    length = std::stoul(request.substr(field + 16));
                }
            }
        }
        return true;
    }

    Script script_;
    SOCKET listen_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clientGone_{false};
    std::thread thread_;
};

struct Timed {
    fax::Expected<fax::HttpReply, fax::HttpFailure> result;
    Clock::duration took;
};

Timed Post(const Peer& peer, std::chrono::milliseconds replyTimeout = kReplyTimeout) {
    static const std::string kBody = "sn=X&pwd=0123456789ABCDEF0123456789ABCDEF";
    fax::FormBody body;
    body.Raw(kBody);
    const std::string headers[] = {"Content-Type: application/x-www-form-urlencoded"};
    const auto started = Clock::now();
    auto result = fax::PostBody({"127.0.0.1", peer.Port(), kConnectTimeout, replyTimeout}, "/fax",
                                headers, body);
    return {std::move(result), Clock::now() - started};
}

std::string Describe(const Timed& sent) {
    return sent.result ? "status " + std::to_string(sent.result->status) + ", body \"" +
                             sent.result->body + "\""
                       : sent.result.error().reason;
}

TEST(WinHttpExchange, TricklingPeersAreCutOffByTheReplyTimeOut) {
    const std::string whole = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n875";
    struct Case {
        const char* name;
        std::string before;    // sent at once
        std::string trickled;  // then a byte every 300 ms
    };
    const Case cases[] = {
        {"the status line", "", whole},
        {"the headers", "HTTP/1.0 200 OK\r\n", "X-Slow: " + std::string(200, 'a') + "\r\n"},
        {"the body", "HTTP/1.0 200 OK\r\n\r\n", std::string(200, '8')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer([&](Peer& p) {
            if (p.Send(c.before)) {
                p.Trickle(c.trickled, 300ms);
            }
        });
        const Timed sent = Post(peer);
        if (sent.result) {
            ADD_FAILURE() << Describe(sent);
            continue;
        }
        EXPECT_EQ(sent.result.error().kind, fax::SendError::Timeout) << Describe(sent);
        EXPECT_THAT(sent.result.error().reason, HasSubstr("no complete reply"));
        EXPECT_LT(sent.took, kReplyTimeout + kSlack);
    }
}

// Whole headers past 300 KB are refused as libcurl refuses them. Wine takes
// in headers slowly (3 MB in more than 30 s) and without a bound of its own:
// a flood ends at the reply time-out, or sooner by the memory it took.
TEST(WinHttpExchange, HeadersPastTheLimitAreRefusedAsOnLinux) {
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    const std::string tail = "\r\n875";
    struct Case {
        const char* name;
        std::size_t headerBytes;
        bool accepted;
    };
    const Case cases[] = {
        {"100 KB of headers", 100 * 1000, true},
        {"400 KB of headers", 400 * 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer([&](Peer& p) {
            p.Flood("HTTP/1.0 200 OK\r\n", line, c.headerBytes);
            p.Send(tail);
        });
        const Timed sent = Post(peer, kHeadersTimeout);
        if (c.accepted || sent.result) {
            EXPECT_EQ(c.accepted, static_cast<bool>(sent.result)) << Describe(sent);
            if (sent.result) {
                EXPECT_EQ(sent.result->body, "875");
            }
            continue;
        }
        EXPECT_EQ(sent.result.error().kind, fax::SendError::Other);
        EXPECT_THAT(sent.result.error().reason, HasSubstr("failed: Too large response headers"));
        EXPECT_LT(sent.took, kHeadersTimeout);
    }

    Peer flood([&](Peer& p) { p.Flood("HTTP/1.0 200 OK\r\n", line, std::size_t{1} << 30); });
    const Timed sent = Post(flood);
    ASSERT_FALSE(sent.result) << Describe(sent);
    EXPECT_THAT(sent.result.error().reason, AnyOf(HasSubstr("failed: Too large response headers"),
                                                  HasSubstr("no complete reply")));
    EXPECT_LT(sent.took, kReplyTimeout + kSlack);
    // The connection is ended too: WinHTTP takes no more headers in.
    for (int i = 0; i < 100 && !flood.ClientGone(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(flood.ClientGone());
}

TEST(WinHttpExchange, ReplyCutShortIsAFailure) {
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"shorter than its Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n875"},
        {"a chunk shorter than declared",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\n875"},
        {"a whole chunked reply: chunks are not for HTTP/1.0, and WinHTTP under Wine cannot tell "
         "a cut one",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n87\r\n1\r\n5\r\n0\r\n\r\n"},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n875\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer([&](Peer& p) { p.Send(c.reply); });
        const Timed sent = Post(peer);
        if (sent.result) {
            ADD_FAILURE() << "taken as whole: " << Describe(sent);
            continue;
        }
        EXPECT_EQ(sent.result.error().kind, fax::SendError::Other);
        EXPECT_THAT(sent.result.error().reason, HasSubstr("127.0.0.1"));
    }
}

TEST(WinHttpExchange, WholeRepliesAreTakenAsTheyCome) {
    struct Case {
        const char* name;
        std::string reply;
        long status;
    };
    const Case cases[] = {
        {"Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n875", 200},
        {"until close", "HTTP/1.0 200 OK\r\n\r\n875", 200},

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer([&](Peer& p) { p.Send(c.reply); });
        const Timed sent = Post(peer);
        if (!sent.result) {
            ADD_FAILURE() << Describe(sent);
            continue;
        }
        EXPECT_EQ(sent.result->status, c.status);
        EXPECT_EQ(sent.result->body, "875");
    }
}

// Windows reads past interim replies to the final one. Wine's WinHTTP
// cannot: it fails on "100 Continue" and takes another 1xx as the final
// reply. Either way an interim reply is never the answer.
TEST(WinHttpExchange, InterimRepliesAreReadPastOrRefused) {
    struct Case {
        const char* name;
        std::string reply;
        long status;
    };
    const Case cases[] = {
        {"100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n\r\n875", 200},
        {"102 Processing", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.0 200 OK\r\n\r\n875", 200},
        {"103 Early Hints",
         "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
         "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 3\r\n\r\n875",
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer([&](Peer& p) { p.Send(c.reply); });
        const Timed sent = Post(peer);
        if (sent.result) {
            EXPECT_EQ(sent.result->status, c.status);
            EXPECT_EQ(sent.result->body, "875");
        } else {
            EXPECT_EQ(sent.result.error().kind, fax::SendError::Other) << Describe(sent);
            EXPECT_THAT(sent.result.error().reason, HasSubstr("127.0.0.1"));
        }
    }
}

}  // namespace
