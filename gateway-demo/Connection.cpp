/*
 * Opens the listening socket and wraps an accepted one as the stream that cpp-httplib reads and
 * writes, with a deadline on each wait. Reads first hand out the header bytes collected earlier,
 * then wait on the socket under a deadline that moves out as bytes arrive and tightens while other
 * requests queue. Sockets are taken to be non-blocking: waiting is done in poll(), and recv() or
 * send() is retried when it finds nothing to do. Finish() comes last, after the answer is written.
 */
#include "gateway-demo/Connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "gateway-demo/ListenAddress.h"

namespace gateway {
namespace {

int MillisecondsUntil(Clock::time_point deadline) {
    // Rounds up, because 0.4 ms cut down to 0 would make poll() return at once and its callers
    // spin until the deadline. The lower clamp matters too: a negative timeout makes poll() wait
    // without end. A deadline further out than 60 s is reached in several waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// For a family other than IPv4 and IPv6, ip becomes "?" and port keeps the value the caller gave
// it.
void AddressAndPort(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

Listener OpenListener(const std::string& address, int port) {
    const auto fail = [&](const char* step) {
        return std::runtime_error("cannot listen on " + Authority(address, port) + " (" + step +
                                  ": " + std::strerror(errno) +
                                  "; is the port in use, or the address not on this machine?)");
    };
    // v4 and v6 are two views of this one zeroed buffer. Whichever parse succeeds decides the
    // family, and a host name fails both because nothing here resolves names.
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v6;
    } else {
        // inet_pton() returns 0 for text it cannot parse without setting errno, and fail() reads
        // errno for its message.
        errno = EINVAL;
        throw fail("address");
    }
    Listener listener;
    listener.fd.Reset(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.fd) {
        throw fail("socket");
    }
    const int yes = 1;
    ::setsockopt(listener.fd.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Keeps an IPv6 listener to IPv6 peers, so listening on "::" does not also take the port for
    // IPv4.
    if (storage.ss_family == AF_INET6) {
        ::setsockopt(listener.fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    }
    if (::bind(listener.fd.Get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        throw fail("bind");
    }
    if (::listen(listener.fd.Get(), SOMAXCONN) != 0) {
        throw fail("listen");
    }
    // Port 0 lets the system choose, so the real port is read back from the bound socket.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(listener.fd.Get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);
    std::string ignored;
    AddressAndPort(bound, ignored, listener.port);
    return listener;
}

std::string PeerAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    std::string ip = "?";
    int port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        AddressAndPort(peer, ip, port);
    }
    return ip;
}

std::size_t HeadersEnd(std::string_view head, std::size_t from) {
    // Steps back three bytes because the terminator can straddle two reads. If bytes 7 to 9 hold
    // "\r\n\r" and the new "\n" is byte 10, `from` is 10 and the search starts at 7.
    const std::size_t end = head.find("\r\n\r\n", from < 3 ? 0 : from - 3);
    return end == std::string_view::npos ? 0 : end + 4;
}

bool WaitUntilReady(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        // Even with the deadline already past, this polls once with a zero timeout, so a
        // descriptor that is ready still gives true. An error or hang-up also counts as ready, and
        // the recv() or send() that follows reports it.
        const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0 && Clock::now() < deadline) {
            continue;  // poll's wait was capped; the deadline is further out
        }
        return false;
    }
}

ConnectionStream::ConnectionStream(int fd, std::string head, const ServingLimits& limits,
                                   const std::atomic<bool>& othersWaiting)
    : fd_(fd),
      head_(std::move(head)),
      start_(Clock::now()),
      limits_(limits),
      othersWaiting_(othersWaiting) {}

Clock::time_point ConnectionStream::ReadDeadline() const {
    // The k-th byte from the socket is due by grace + k / rate: a minimum
    // average rate that needs no trust in the declared length. While other
    // requests wait for a worker the stricter pair applies, so slow bodies
    // give their workers up soon.
    const auto due = [this](std::chrono::milliseconds grace, std::size_t rate) {
        // With the default limits, 10 MiB from the socket put the normal deadline 5 s + 10 s after
        // the start, and the busy one 0.25 s + 1.25 s after it. The product is taken before the
        // division to keep fractions of a second, and the floor of 1 keeps a zero rate from
        // dividing by zero.
        return start_ + grace +
               std::chrono::microseconds(static_cast<long long>(fromSocket_ * 1'000'000 /
                                                                std::max<std::size_t>(rate, 1)));
    };
    const Clock::time_point normal = due(limits_.bodyGrace, limits_.bodyBytesPerSecond);
    return othersWaiting_ ? std::min(normal, due(limits_.busyGrace, limits_.busyBytesPerSecond))
                          : normal;
}

bool ConnectionStream::WaitForBytes() const {
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point deadline = ReadDeadline();
        // Checked before polling, so a peer that has fallen behind is cut off even when bytes are
        // ready to read.
        if (now >= deadline) {
            return false;
        }
        // Short waits, so that a deadline tightened meanwhile takes effect.
        if (WaitUntilReady(fd_, POLLIN, std::min(deadline, now + std::chrono::milliseconds(100)))) {
            return true;
        }
    }
}

void ConnectionStream::Finish() {
    ::shutdown(fd_, SHUT_WR);
    const Clock::time_point start = Clock::now();
    const std::size_t rate = std::max<std::size_t>(limits_.bodyBytesPerSecond, 1);
    std::size_t drained = 0;
    char sink[16384];
    while (drained <= limits_.drainBytes) {
        // Worked out afresh on each pass, as both the drained count and othersWaiting_ change.
        // With the defaults, 2 MiB drained allow 1 s + 2 s from the start, or 0.1 s + 2 s while
        // requests queue for a worker.
        const auto due =
            start + (othersWaiting_ ? std::chrono::milliseconds(100) : limits_.drainTime) +
            std::chrono::microseconds(static_cast<long long>(drained * 1'000'000 / rate));
        if (!WaitUntilReady(fd_, POLLIN, due)) {
            return;
        }
        const ssize_t got = ::recv(fd_, sink, sizeof sink, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        drained += static_cast<std::size_t>(got);
    }
}

bool ConnectionStream::is_readable() const {
    return headOffset_ < head_.size() || WaitForBytes();
}

bool ConnectionStream::is_writable() const {
    return WaitUntilReady(fd_, POLLOUT, Clock::now() + limits_.writeTime);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Bytes that came in with the headers are served without waiting and are left out of
    // fromSocket_, so they earn the peer no extra time. A read never mixes the two sources; it may
    // return less than `size`.
    if (headOffset_ < head_.size()) {
        const std::size_t n = std::min(size, head_.size() - headOffset_);
        std::memcpy(ptr, head_.data() + headOffset_, n);
        headOffset_ += n;
        return static_cast<ssize_t>(n);
    }
    for (;;) {
        if (!WaitForBytes()) {
            // Sets a slow peer apart from one that closed or failed: ReadBody() answers 408 for
            // the first and 400 for the others.
            readTimedOut_ = true;
            return -1;
        }
        const ssize_t got = ::recv(fd_, ptr, size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got > 0) {
            fromSocket_ += static_cast<std::size_t>(got);
        }
        return got;
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    for (;;) {
        // The time limit starts anew on each call and each retry. A partial send counts as
        // progress: its byte count is returned and the caller sends the rest.
        if (!WaitUntilReady(fd_, POLLOUT, Clock::now() + limits_.writeTime)) {
            writeFailed_ = true;
            return -1;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would by default end the whole process.
        const ssize_t sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (sent < 0) {
            writeFailed_ = true;
        }
        return sent;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    ip = "?";
    port = 0;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        AddressAndPort(peer, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ip = "?";
    port = 0;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        AddressAndPort(local, ip, port);
    }
}

}  // namespace gateway
