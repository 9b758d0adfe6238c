/*
 * Runs a small TCP server on a background thread over POSIX sockets. The constructors take a
 * socket that already listens and start Serve, which accepts one connection, reads and records its
 * request if asked to, calls the handler and closes the socket before accepting the next.
 * Accepting, receiving and sending first wait in WaitReady, which watches the stop flag set by the
 * destructor, so the join there need not sit out a long time limit.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Listens on address:port (port 0: one the system picks, read back into
// `port`). -1 with errno set when the address is taken.
int Listen(const std::string& address, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    // Lets the fixed gateway port be bound again while closed connections of an earlier run are
    // still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        ::close(fd);
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    where.sin_port = htons(port);
    socklen_t length = sizeof where;
    // With port 0 the number exists only once the socket is bound, so getsockname comes last and
    // overwrites `where`.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        // close may change errno, so the value is kept for the test and the message below.
        const int err = errno;
        ::close(fd);
        if (err == EADDRINUSE) {
            errno = err;
            return -1;
        }
        throw std::runtime_error("bind/listen on " + address + ": " + std::strerror(err));
    }
    port = ntohs(where.sin_port);
    return fd;
}

int ListenOnLoopback() {
    std::uint16_t port = 0;
    const int fd = Listen("127.0.0.1", port);
    if (fd < 0) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return fd;
}

// Waits for the fd to become ready; false on time-out or stop.
bool WaitReady(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        // Sleeps at most 50 ms at a time, so a stop is noticed soon even when the deadline is an
        // hour away.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        if (ready > 0) {
            return true;
        }
        // A signal only interrupts the wait; the loop goes on with the time left.
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
    return false;
}

std::size_t ContentLength(std::string_view head) {
    // Header names are case-insensitive.
    std::string lower(head);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The leading CR LF ties the match to the start of a header line. The pattern is 17 characters
    // long, and stoul skips the blank after the colon and stops at the next CR.
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoul(lower.substr(at + 17));
}

}  // namespace

bool Connection::ReadRequest(std::chrono::milliseconds limit) {
    // One deadline covers the whole request, however many pieces it comes in.
    const Clock::time_point deadline = Clock::now() + limit;
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    char buffer[64 * 1024];
    while (headEnd == std::string::npos || request_.size() < want) {
        if (!WaitReady(fd_, POLLIN, deadline, *stopping_)) {
            return false;
        }
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        request_.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos) {
            headEnd = request_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // With the blank line found at 100 and a Content-Length of 20, the loop runs until
                // 124 bytes are in: 100 of head, 4 of separator, 20 of body.
                want = headEnd + 4 + ContentLength(std::string_view(request_).substr(0, headEnd));
            }
        }
    }
    return true;
}

bool Connection::Send(std::string_view bytes) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!bytes.empty()) {
        if (!WaitReady(fd_, POLLOUT, deadline, *stopping_)) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would by
        // default end the whole test process.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

long Connection::ReceiveSome(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    if (!WaitReady(fd_, POLLIN, Clock::now() + limit, *stopping_)) {
        return -1;
    }
    const ssize_t got = ::recv(fd_, buffer, size, 0);
    // A receive error counts as a close, which keeps -1 for time-out and stop alone.
    return got < 0 ? 0 : static_cast<long>(got);
}

void Connection::LimitReceiveBuffer(int bytes) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void Connection::Reset() {
    // Linger with zero seconds makes the later close send a reset. The socket stays open until
    // Serve closes it after the handler returns.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

bool Connection::WaitForStop(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!stopping_->load() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stopping_->load();
}

LoopbackServer::LoopbackServer(Handler handler, bool readRequest)
    : LoopbackServer(std::move(handler), readRequest, ListenOnLoopback(), "127.0.0.1") {}

LoopbackServer::LoopbackServer(Handler handler, bool readRequest, int listenFd, std::string address)
    : handler_(std::move(handler)),
      readRequest_(readRequest),
      address_(std::move(address)),
      listenFd_(listenFd) {
    // Only the descriptor is passed in, so the port is asked of the socket itself.
    sockaddr_in where{};
    socklen_t length = sizeof where;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    // Listening already: a client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

std::unique_ptr<LoopbackServer> LoopbackServer::AtGatewayPort(Handler handler, bool readRequest) {
    // Other tests use 127.0.2.x and 127.0.3.1 for port 8060; start where this
    // process's id points, so that test processes running at once spread out.
    const int first = static_cast<int>(::getpid() % 250);
    for (int step = 0; step < 250; ++step) {
        const std::string address = "127.0.4." + std::to_string((first + step) % 250 + 1);
        std::uint16_t port = kGatewayPort;
        const int fd = Listen(address, port);
        // Listen returns -1 just for a taken address; other failures throw and end the search.
        if (fd >= 0) {
            return std::unique_ptr<LoopbackServer>(
                new LoopbackServer(std::move(handler), readRequest, fd, address));
        }
    }
    throw std::runtime_error("no free loopback address for port 8060");
}

LoopbackServer::~LoopbackServer() {
    // The order matters: the flag lets Serve leave its loop, and the listening socket may be
    // closed only after the join, since the thread uses it until then.
    stopping_.store(true);
    thread_.join();
    ::close(listenFd_);
}

void LoopbackServer::Serve() {
    while (!stopping_.load()) {
        // False means stop, time-out or a poll error; the loop condition tells whether to go on.
        if (!WaitReady(listenFd_, POLLIN, Clock::now() + std::chrono::hours(1), stopping_)) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        Connection connection(fd, stopping_);
        const bool complete = !readRequest_ || connection.ReadRequest(std::chrono::seconds(30));
        // Recorded before the handler answers, so a client that has its reply finds the request in
        // Requests(). A request cut short is recorded too, but gets no handler call.
        if (readRequest_) {
            const std::lock_guard lock(mutex_);
            requests_.push_back(connection.Request());
        }
        if (complete && handler_) {
            handler_(connection);
        }
        ::close(fd);
    }
}

std::vector<std::string> LoopbackServer::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

LoopbackServer::Handler LoopbackServer::Answer(std::string raw) {
    return [raw = std::move(raw)](Connection& connection) { connection.Send(raw); };
}

std::string LoopbackServer::Response(int status, std::string_view reason, std::string_view body) {
    std::string out = "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    out += "Content-Type: text/xml; charset=utf-8\r\n";
    // The length counts bytes of the body, so "broken" gives 6.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

std::uint16_t UnusedLoopbackPort() {
    std::uint16_t port = 0;
    const int fd = Listen("127.0.0.1", port);
    if (fd < 0) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(fd);
    return port;
}

}  // namespace testsupport
