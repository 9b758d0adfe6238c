#pragma once
// A raw HTTP message, as a loopback server records a request or a test
// client reads a reply, cut at the blank line after its head.

#include <string>
#include <string_view>

namespace testsupport {

/// The head through its last line's CR LF, without the blank line; empty
/// when the message has no blank line yet.
inline std::string HeadOf(std::string_view message) {
    const std::size_t end = message.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(message.substr(0, end + 2));
}

/// Everything after the blank line; empty when there is none.
inline std::string BodyOf(std::string_view message) {
    const std::size_t end = message.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(message.substr(end + 4));
}

}  // namespace testsupport
