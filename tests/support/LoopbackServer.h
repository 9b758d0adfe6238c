#pragma once
// A real HTTP peer for tests: listens on 127.0.0.1 on a port the system picks
// (or on a free loopback address at the gateway's port 8060),
// records each request's exact bytes and answers as the test says. It serves
// one connection at a time on its own thread, which the destructor stops and
// joins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

/// One accepted connection, as the handler sees it.
class Connection {
  public:
    Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(&stopping) {}

    /// The request as received: head and as many body bytes as Content-Length says.
    const std::string& Request() const { return request_; }

    /// Writes all bytes; false if the peer is gone or the server is stopping.
    bool Send(std::string_view bytes);
    /// Closes with a TCP reset instead of an orderly close.
    void Reset();
    /// Waits until the server stops or the time passes; true if it stopped.
    bool WaitForStop(std::chrono::milliseconds limit);

    /// Reads the request head and body into Request(); false on a broken request.
    bool ReadRequest(std::chrono::milliseconds limit);

    /// Receives up to `size` bytes as they come, waiting at most `limit`:
    /// the count, 0 when the peer closed (or reset), -1 on time-out or stop.
    long ReceiveSome(char* buffer, std::size_t size, std::chrono::milliseconds limit);
    /// Shrinks the kernel's receive buffer, so a slow reader holds back the
    /// sender at once instead of after megabytes.
    void LimitReceiveBuffer(int bytes);

  private:
    int fd_;
    const std::atomic<bool>* stopping_;
    std::string request_;
};

class LoopbackServer {
  public:
    /// Called for each connection. With readRequest, the request is read
    /// first and recorded; else the handler sees the bare connection.
    using Handler = std::function<void(Connection&)>;

    /// Listens on 127.0.0.1, on a port the system picks.
    explicit LoopbackServer(Handler handler, bool readRequest = true);
    /// Listens on the gateway's own port 8060, on a free address in
    /// 127.0.4.0/24: for code that always sends to port 8060, such as SendFax.
    static std::unique_ptr<LoopbackServer> AtGatewayPort(Handler handler, bool readRequest = true);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// The address it listens on, as ServiceHost would name it.
    const std::string& Address() const { return address_; }
    std::uint16_t Port() const { return port_; }
    /// Exact bytes of every request received so far, in order.
    std::vector<std::string> Requests() const;

    /// A handler that sends these bytes and closes.
    static Handler Answer(std::string raw);
    /// A full HTTP/1.0 response with the status and body.
    static std::string Response(int status, std::string_view reason, std::string_view body);

    static constexpr std::uint16_t kGatewayPort = 8060;

  private:
    LoopbackServer(Handler handler, bool readRequest, int listenFd, std::string address);
    void Serve();

    Handler handler_;
    bool readRequest_;
    std::string address_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

/// A loopback port on which nothing listens (bound once, then closed).
std::uint16_t UnusedLoopbackPort();

}  // namespace testsupport
