#pragma once
// Which addresses the demo gateway may listen on, and how they are shown.

#include <string>
#include <string_view>

namespace gateway {

/// Empty when the text is a literal loopback address, IPv4 127.0.0.0/8 in
/// dotted form or IPv6 ::1; otherwise why it is refused. Host names are
/// refused: they could resolve to anything.
std::string CheckListenAddress(std::string_view address);

/// "127.0.0.2:8060", or "[::1]:8060" for an IPv6 address.
std::string Authority(std::string_view address, int port);

/// The text with every byte outside printable ASCII shown as "?" and cut to
/// `limit` bytes (marked with "..."), so a request cannot forge log lines.
std::string LogSafe(std::string_view text, std::size_t limit = 200);

}  // namespace gateway
