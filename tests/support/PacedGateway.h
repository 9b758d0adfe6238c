#pragma once
// A gateway for send tests that takes the body at a fixed rate, counts what
// arrived, and answers once the whole body is in and it is released: so a
// test can act while the upload runs, or once it is complete.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "LoopbackServer.h"

namespace testsupport {

class PacedGateway {
  public:
    /// Reads `bytesPerTick` each `tick`; sends `response` (the raw bytes)
    /// once the body is in and it is released.
    PacedGateway(std::string response, std::size_t bytesPerTick, std::chrono::milliseconds tick,
                 bool released = true)
        : response_(std::move(response)),
          bytesPerTick_(bytesPerTick),
          tick_(tick),
          released_(released) {}

    /// For a LoopbackServer made with readRequest false.
    LoopbackServer::Handler Handler() {
        return [this](Connection& connection) { Serve(connection); };
    }
    void Release() { released_.store(true); }

    std::atomic<int> connections{0};
    std::atomic<std::size_t> contentLength{0};
    std::atomic<std::size_t> received{0};
    std::atomic<bool> closedEarly{false};  ///< the client closed before the whole body

  private:
    void Serve(Connection& connection);

    std::string response_;
    std::size_t bytesPerTick_;
    std::chrono::milliseconds tick_;
    std::atomic<bool> released_;
};

}  // namespace testsupport
