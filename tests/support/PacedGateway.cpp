/*
 * Reads the head at full speed, then the body one buffer per tick, publishing its progress in
 * atomics that the test's thread can read.
 */
#include "PacedGateway.h"

#include <vector>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

std::size_t ContentLength(const std::string& head) {
    const std::size_t at = head.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

}  // namespace

void PacedGateway::Serve(Connection& connection) {
    ++connections;
    connection.LimitReceiveBuffer(32 * 1024);
    std::string head;
    std::vector<char> buffer(bytesPerTick_);
    std::size_t body = 0;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const long got = connection.ReceiveSome(buffer.data(), buffer.size(), 10s);
        if (got <= 0) {
            return;
        }
        head.append(buffer.data(), static_cast<std::size_t>(got));
    }
    const std::size_t end = head.find("\r\n\r\n") + 4;
    contentLength = ContentLength(head.substr(0, end));
    // The reads that completed the head may already have brought body bytes, so these count first.
    body = head.size() - end;
    received = body;
    while (body < contentLength) {
        // Serves as the pause between reads. On a stop it returns early, and the receive below
        // then gives -1.
        connection.WaitForStop(tick_);
        const long got = connection.ReceiveSome(buffer.data(), buffer.size(), 10s);
        if (got == 0) {
            closedEarly = true;
            return;
        }
        if (got < 0) {
            return;
        }
        body += static_cast<std::size_t>(got);
        received = body;
    }
    // Waits for Release in 2000 steps of 10 ms; after about 20 s the response goes out anyway.
    for (int i = 0; i < 2000 && !released_.load(); ++i) {
        if (connection.WaitForStop(10ms)) {
            return;
        }
    }
    connection.Send(response_);
}

}  // namespace testsupport
