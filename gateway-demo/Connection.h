#pragma once
// The demo gateway's sockets: the listening socket, and one accepted
// connection as the stream cpp-httplib reads a request from and writes the
// answer to, with deadlines that no peer can stretch.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "fax/UniqueFd.h"

namespace gateway {

using Clock = std::chrono::steady_clock;

/// How long a peer may take and how many it may hold. Slow peers must not
/// lock others out: headers are read for every connection at once by one
/// thread, so a connection holds a worker only once its headers are in, and
/// then only as long as its body keeps the minimum rate.
struct ServingLimits {
    /// From accept to the blank line that ends the headers.
    std::chrono::milliseconds headerTime{5000};
    /// Header bytes allowed, request line included.
    std::size_t headerBytes = 64 * 1024;
    /// The body may take bodyGrace + its size / bodyBytesPerSecond; while
    /// other requests wait for a worker, busyGrace + its size /
    /// busyBytesPerSecond.
    std::chrono::milliseconds bodyGrace{5000};
    std::size_t bodyBytesPerSecond = 1024 * 1024;
    std::chrono::milliseconds busyGrace{250};
    std::size_t busyBytesPerSecond = 8 * 1024 * 1024;
    /// Each write of the answer must make progress within this.
    std::chrono::milliseconds writeTime{5000};
    /// After the answer, unread request bytes are drained this long so that
    /// closing does not reset the connection before the client reads it.
    std::chrono::milliseconds drainTime{1000};
    std::size_t drainBytes = 64 * 1024 * 1024;
    /// Threads that handle requests whose headers are complete.
    std::size_t workers = 64;
    /// Connections still sending headers; beyond this the oldest is dropped.
    std::size_t waitingConnections = 4096;
};

/// A listening TCP socket on a literal address.
struct Listener {
    fax::UniqueFd fd;
    int port = 0;
};

/// Listens on the literal IPv4 or IPv6 address and port (0: any free port)
/// with the system's usual backlog (SOMAXCONN); the socket is non-blocking.
/// Throws std::runtime_error when it cannot.
Listener OpenListener(const std::string& address, int port);

/// "ADDRESS" of the socket's peer, or "?" when unknown.
std::string PeerAddress(int fd);

/// Offset just past the "\r\n\r\n" that ends the headers in `head`, or 0 if
/// they are not complete. `from` is where new bytes began (a search hint).
std::size_t HeadersEnd(std::string_view head, std::size_t from);

/// Waits until fd is ready for `events` (POLLIN, POLLOUT) or has hung up;
/// false once the deadline passes.
bool WaitUntilReady(int fd, short events, Clock::time_point deadline);

/// One accepted connection whose headers have been read already: reading
/// gives those bytes first, then the socket's, as long as the peer keeps the
/// body's minimum rate. Writes fail once a write makes no progress in time.
class ConnectionStream final : public httplib::Stream {
  public:
    /// `othersWaiting` tells whether requests are waiting for a worker.
    ConnectionStream(int fd, std::string head, const ServingLimits& limits,
                     const std::atomic<bool>& othersWaiting);

    /// True once a read gave up because the peer was too slow.
    bool ReadTimedOut() const { return readTimedOut_; }
    /// True once a write failed: the answer did not reach the peer.
    bool WriteFailed() const { return writeFailed_; }

    /// Stops sending, then reads and drops what the peer still sends (at
    /// most drainBytes, at the body's minimum rate after drainTime) until it
    /// closes, so that closing does not reset the connection while the
    /// answer is still unread.
    void Finish();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

  private:
    Clock::time_point ReadDeadline() const;
    bool WaitForBytes() const;

    int fd_;
    std::string head_;
    std::size_t headOffset_ = 0;
    std::size_t fromSocket_ = 0;
    Clock::time_point start_;
    const ServingLimits& limits_;
    const std::atomic<bool>& othersWaiting_;
    bool readTimedOut_ = false;
    bool writeFailed_ = false;
};

}  // namespace gateway
