// fax-gateway-demo against hostile peers over real loopback connections:
// packed bodies, ambiguous lengths, slow and stalled connections, a stop
// while they hang on, and clients that vanish before their answer.

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "HttpMessage.h"
#include "Processes.h"
#include "fax/HttpPost.h"
#include "fax/ReplyText.h"
#include "fax/UniqueFd.h"

namespace toolstest {
namespace {

using Clock = std::chrono::steady_clock;

fax::UniqueFd Connect(const DemoGateway& gateway, bool blocking = true) {
    fax::UniqueFd fd(
        ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(gateway.Port()));
    ::inet_pton(AF_INET, gateway.Address().c_str(), &peer.sin_addr);
    const int done = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    EXPECT_TRUE(done == 0 || (!blocking && errno == EINPROGRESS)) << std::strerror(errno);
    return fd;
}

void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ASSERT_GT(sent, 0) << std::strerror(errno);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Everything the peer sends until it closes; nothing if it does not close in time.
std::optional<std::string> ReadToClose(int fd, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// True while the peer has neither sent anything nor closed.
bool StillHeld(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 0;
}

std::string Answer(std::string_view reply) {
    const std::string body = testsupport::BodyOf(reply);
    return body.empty() ? std::string() : fax::ExtractReplyText(body, kNamespace);
}

std::string Zlib(std::string_view bytes, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Brotli(std::string_view bytes) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

std::string Post(std::string_view headers, std::string_view body) {
    return "POST " + std::string(fax::kFaxSendPath) +
           " HTTP/1.1\r\nHost: gateway\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           std::string(headers) + "\r\n" + std::string(body);
}

std::string Length(std::size_t size) {
    return "Content-Length: " + std::to_string(size) + "\r\n";
}

TEST(GatewayHostile, RefusesPackedBodiesAndAmbiguousLengthsBeforeReadingThem) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.4", 0);
    ASSERT_TRUE(gateway);
    // A valid request whose document unpacks to 40 MiB, past the 32 MiB
    // limit; packed it is small enough to pass the limit unnoticed.
    const std::string bomb = ValidFaxBody(std::string(40 * 1024 * 1024, '\0'));
    const std::string small = ValidFaxBody("hi");

    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const std::string gzip = Zlib(bomb, 15 + 16);
    const std::string deflate = Zlib(bomb, 15);
    const std::string brotli = Brotli(bomb);
    const Case cases[] = {
        {"gzip", Post("Content-Encoding: gzip\r\n" + Length(gzip.size()), gzip), 415},
        {"deflate", Post("Content-Encoding: deflate\r\n" + Length(deflate.size()), deflate), 415},
        {"brotli", Post("Content-Encoding: br\r\n" + Length(brotli.size()), brotli), 415},
        {"identity", Post("Content-Encoding: identity\r\n" + Length(small.size()), small), 415},
        {"length with trailing bytes",
         Post("Content-Length: " + std::to_string(small.size()) + "abc\r\n", small), 400},
        {"length with a sign",
         Post("Content-Length: +" + std::to_string(small.size()) + "\r\n", small), 400},
        {"two lengths", Post(Length(small.size()) + Length(small.size() - 1), small), 400},
        {"two equal lengths", Post(Length(small.size()) + Length(small.size()), small), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = Exchange(gateway->Address(), gateway->Port(), c.request);
        EXPECT_EQ(reply.status, c.status) << reply.head;
        EXPECT_EQ(fax::ExtractReplyText(reply.body, kNamespace), "-5") << reply.body;
    }
    EXPECT_LT(gzip.size(), 100U * 1024);  // the fixture is the attack: small in, 40 MiB out
    EXPECT_TRUE(gateway->Stored().empty());

    const HttpReply plain =
        Exchange(gateway->Address(), gateway->Port(), Post(Length(small.size()), small));
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(gateway->Stored().size(), 1U);
    const std::string log = gateway->StopAndTakeOutput();
    EXPECT_NE(
        log.find(" 415 answer=-5 body=" + std::to_string(gzip.size()) + " Content-Encoding gzip"),
        std::string::npos)
        << log;
}

TEST(GatewayHostile, AnAccountCallOverItsLimitIsRefusedFromItsLengthUnread) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.4", 0);
    ASSERT_TRUE(gateway);
    // 31 MiB declared, no byte of it sent: only the length can refuse it in time.
    const std::string length = Length(31 * 1024 * 1024);
    struct Case {
        const char* name;
        std::string head;
        std::string answer;
    };
    const Case cases[] = {
        {"SOAP",
         "POST /webservice.asmx HTTP/1.1\r\nHost: g\r\nContent-Type: text/xml\r\n"
         "SOAPAction: \"http://tempuri.org/balance\"\r\n" +
             length + "\r\n",
         "<faultstring>the request is larger than 1024 KiB</faultstring>"},
        {"form",
         "POST /webservice.asmx/balance HTTP/1.1\r\nHost: g\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n" +
             length + "\r\n",
         "The request is larger than 1024 KiB.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fax::UniqueFd fd = Connect(*gateway);
        SendAll(fd.Get(), c.head);
        // Well before the body's 5 s grace would end.
        const std::optional<std::string> reply = ReadToClose(fd.Get(), 3s);
        ASSERT_TRUE(reply) << "no answer before the body";
        EXPECT_TRUE(reply->starts_with("HTTP/1.1 500 ")) << *reply;
        EXPECT_NE(reply->find(c.answer), std::string::npos) << *reply;
    }
}

TEST(GatewayHostile, SlowPeersNeitherLockOthersOutNorOutlastTheirDeadlines) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.4", 0);
    ASSERT_TRUE(gateway);
    const std::string path(fax::kFaxSendPath);

    // Idle connections part-way through their headers, and more connections
    // stalled in their bodies than there are worker threads (64).
    std::vector<fax::UniqueFd> slowHeads;
    for (int i = 0; i < 64; ++i) {
        slowHeads.push_back(Connect(*gateway));
        SendAll(slowHeads.back().Get(), "POST " + path + " HTTP/1.1\r\nHost: gateway\r\n");
    }
    std::vector<fax::UniqueFd> slowBodies;
    for (int i = 0; i < 80; ++i) {
        slowBodies.push_back(Connect(*gateway));
        SendAll(slowBodies.back().Get(), Post(Length(1000), "sn=DEM"));
    }

    // A valid client is served while every slow header is still within its
    // 5 s: the stalled bodies gave their workers up early because it waited.
    const std::string document = "served past the slow ones";
    const HttpReply reply =
        Exchange(gateway->Address(), gateway->Port(), FormPost(path, ValidFaxBody(document)));
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(gateway->Stored().size(), 1U);
    EXPECT_EQ(ReadFile(gateway->Stored().front()), document);
    for (const auto& fd : slowHeads) {
        EXPECT_TRUE(StillHeld(fd.Get()));
    }

    // A header line now and then does not extend the header deadline.
    std::this_thread::sleep_for(2s);
    for (const auto& fd : slowHeads) {
        SendAll(fd.Get(), "X-Trickle: 1\r\n");
    }
    for (const auto& fd : slowHeads) {
        const std::optional<std::string> answer = ReadToClose(fd.Get(), 15s);
        ASSERT_TRUE(answer) << "a slow connection was held past its deadline";
        EXPECT_TRUE(answer->starts_with("HTTP/1.1 408 Request Timeout\r\n")) << *answer;
    }
    for (const auto& fd : slowBodies) {
        const std::optional<std::string> answer = ReadToClose(fd.Get(), 15s);
        ASSERT_TRUE(answer) << "a stalled body was held past its deadline";
        EXPECT_TRUE(answer->starts_with("HTTP/1.1 408 ")) << *answer;
        EXPECT_EQ(Answer(*answer), "-5") << *answer;
    }
    EXPECT_EQ(gateway->Stored().size(), 1U);
    const std::string log = gateway->StopAndTakeOutput();
    EXPECT_NE(log.find(" - - 408 answer=- body=- headers not complete within 5 s\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" 408 answer=-5 body=1000 the body came too slowly\n"), std::string::npos)
        << log;
}

TEST(GatewayHostile, SigtermStopsItAtOnceWhateverTheClientsDo) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.4", 0);
    ASSERT_TRUE(gateway);
    std::vector<fax::UniqueFd> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(Connect(*gateway));
        SendAll(clients.back().Get(), "POST " + std::string(fax::kFaxSendPath) + " HTTP/1.1\r\n");
    }
    for (int i = 0; i < 20; ++i) {  // more stalled bodies than worker threads
        clients.push_back(Connect(*gateway));
        SendAll(clients.back().Get(), Post(Length(1'000'000), "sn="));
    }
    std::this_thread::sleep_for(200ms);  // let the workers take the stalled bodies

    const std::string output = gateway->StopAndTakeOutput(2s);
    EXPECT_NE(output.find("fax-gateway-demo: stopped\n"), std::string::npos) << output;
    for (const auto& fd : clients) {
        EXPECT_TRUE(ReadToClose(fd.Get(), 1s)) << "a connection outlived the gateway";
    }
}

TEST(GatewayHostile, KeepsTheBacklogTheSystemAllows) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.4", 0);
    ASSERT_TRUE(gateway);
    // With the gateway paused nothing is accepted, so only the listen
    // backlog takes these handshakes; a backlog of 5 completed six.
    gateway->Signal(SIGSTOP);
    std::vector<fax::UniqueFd> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(Connect(*gateway, false));
    }
    int connected = 0;
    const Clock::time_point deadline = Clock::now() + 3s;
    for (const auto& fd : clients) {
        pollfd entry{fd.Get(), POLLOUT, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        int error = -1;
        socklen_t size = sizeof error;
        if (::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0))) == 1 &&
            ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            ++connected;
        }
    }
    gateway->Signal(SIGCONT);
    EXPECT_EQ(connected, 100);
    const HttpReply reply = Exchange(gateway->Address(), gateway->Port(),
                                     FormPost(fax::kFaxSendPath, ValidFaxBody("after")));
    EXPECT_EQ(reply.status, 200);
}

TEST(GatewayHostile, AnswersShowNoPathsAndAnAnswerThatCannotBeSentIsLogged) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.4", 0);
    ASSERT_TRUE(gateway);
    const std::string request = FormPost(fax::kFaxSendPath, ValidFaxBody("once"));

    // A client that half-closes after sending still gets its answer.
    {
        const fax::UniqueFd fd = Connect(*gateway);
        SendAll(fd.Get(), request);
        ::shutdown(fd.Get(), SHUT_WR);
        const std::optional<std::string> reply = ReadToClose(fd.Get(), 10s);
        ASSERT_TRUE(reply);
        const std::string id = Answer(*reply);
        ASSERT_EQ(gateway->Stored().size(), 1U);
        EXPECT_EQ(gateway->Stored().front().filename().string(), id);
    }

    // A client that is gone (reset) by the time its answer is written: the
    // document is stored, and the log says the answer was lost. The gateway
    // is paused while the last byte and the reset arrive, so it cannot answer
    // in between.
    {
        const fax::UniqueFd fd = Connect(*gateway);
        SendAll(fd.Get(), std::string_view(request).substr(0, request.size() - 1));
        std::this_thread::sleep_for(300ms);  // the gateway is waiting for the last byte
        gateway->Signal(SIGSTOP);
        SendAll(fd.Get(), std::string_view(request).substr(request.size() - 1));
        const linger reset{1, 0};
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    std::this_thread::sleep_for(100ms);
    gateway->Signal(SIGCONT);
    const Clock::time_point deadline = Clock::now() + 10s;
    while (gateway->Log().find("but the answer could not be sent") == std::string::npos &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(gateway->Stored().size(), 2U);
    EXPECT_NE(gateway->Log().find(" but the answer could not be sent (the client is gone; a "
                                  "retry would store it again)\n"),
              std::string::npos)
        << gateway->Log();

    // An outbox that cannot be written: -6, with the outbox's path in the log only.
    std::filesystem::remove_all(gateway->Outbox());
    const HttpReply reply = Exchange(gateway->Address(), gateway->Port(), request);
    EXPECT_EQ(fax::ExtractReplyText(reply.body, kNamespace), "-6");
    const std::string folder = gateway->Outbox().string();
    EXPECT_EQ((reply.head + reply.body).find(folder), std::string::npos) << reply.head;
    EXPECT_EQ(reply.head.find("X-Demo-Gateway"), std::string::npos) << reply.head;
    EXPECT_NE(gateway->Log().find(" 200 answer=-6 "), std::string::npos);
    EXPECT_NE(gateway->Log().find(folder), std::string::npos);
}

}  // namespace
}  // namespace toolstest
