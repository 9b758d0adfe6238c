/*
 * Tells loopback addresses from others and turns addresses and outside text into a form fit for
 * messages. CheckListenAddress runs the refused address through LogSafe before quoting it.
 */
#include "gateway-demo/ListenAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace gateway {

std::string CheckListenAddress(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        if ((ntohl(v4.s_addr) >> 24) == 127) {
            return {};
        }
    } else {
        in6_addr v6{};
        if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6)) {
            return {};
        }
    }
    return "--listen \"" + LogSafe(address) +
           "\" is not a loopback address; the demo gateway listens only on 127.0.0.0/8 "
           "(such as 127.0.0.1) or ::1";
}

std::string Authority(std::string_view address, int port) {
    const bool v6 = address.find(':') != std::string_view::npos;
    std::string out = v6 ? "[" + std::string(address) + "]" : std::string(address);
    return out + ":" + std::to_string(port);
}

std::string LogSafe(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : text.substr(0, limit)) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7F ? c : '?';
    }
    // The marker comes on top of the limit: 250 bytes with a limit of 200 give 203.
    if (text.size() > limit) {
        out += "...";
    }
    return out;
}

}  // namespace gateway
