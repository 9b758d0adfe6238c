#pragma once
// spyne_gateway.py, a spyne SOAP server serving a few operations of the
// contract, as a child process for tests: started with pipes on its standard
// input and output; it prints its port and ends when its input closes (or
// after its own bound of 60 s). The destructor closes the input and reaps
// it, killing it if it has not ended within five seconds.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

class SpyneServer {
  public:
    /// Serves under `ns` on address:port (port 0: one the system picks).
    explicit SpyneServer(std::string_view ns, const std::string& address = "127.0.0.1",
                         int port = 0);
    ~SpyneServer();
    SpyneServer(const SpyneServer&) = delete;
    SpyneServer& operator=(const SpyneServer&) = delete;

    /// 0 when the server did not say it listens.
    std::uint16_t Port() const { return port_; }
    /// True when the server said the address and port were taken.
    bool Busy() const { return busy_; }

    /// Started on port 8060 (the gateway's) of the first address from
    /// 127.0.3.1 up where that port is free, so parallel tests never share
    /// one; nullptr when none could be had.
    static std::unique_ptr<SpyneServer> StartOn8060(std::string_view ns, std::string& address);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::uint16_t port_ = 0;
    bool busy_ = false;
};

}  // namespace testsupport
