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

int ListenOnLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("bind/listen on 127.0.0.1: ") + std::strerror(err));
    }
    port = ntohs(address.sin_port);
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
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        if (ready > 0) {
            return true;
        }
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
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoul(lower.substr(at + 17));
}

}  // namespace

bool Connection::ReadRequest(std::chrono::milliseconds limit) {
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
    return got < 0 ? 0 : static_cast<long>(got);
}

void Connection::LimitReceiveBuffer(int bytes) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void Connection::Reset() {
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
    : handler_(std::move(handler)), readRequest_(readRequest) {
    listenFd_ = ListenOnLoopback(port_);
    // Listening already: a client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_.store(true);
    thread_.join();
    ::close(listenFd_);
}

void LoopbackServer::Serve() {
    while (!stopping_.load()) {
        if (!WaitReady(listenFd_, POLLIN, Clock::now() + std::chrono::hours(1), stopping_)) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        Connection connection(fd, stopping_);
        const bool complete = !readRequest_ || connection.ReadRequest(std::chrono::seconds(30));
        if (readRequest_) {
            const std::lock_guard lock(mutex_);
            requests_.push_back(connection.Request());
            recorded_.notify_all();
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

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

LoopbackServer::Handler LoopbackServer::Answer(std::string raw) {
    return [raw = std::move(raw)](Connection& connection) { connection.Send(raw); };
}

std::string LoopbackServer::Response(int status, std::string_view reason, std::string_view body) {
    std::string out = "HTTP/1.0 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    out += "Content-Type: text/xml; charset=utf-8\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

std::uint16_t UnusedLoopbackPort() {
    std::uint16_t port = 0;
    ::close(ListenOnLoopback(port));
    return port;
}

}  // namespace testsupport
