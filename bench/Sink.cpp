// A loopback sink for the send benchmark: accepts connections one at a time,
// reads each whole request (head and Content-Length body), discards it and
// answers as the gateway does. Usage: fax_sink ADDRESS PORT NAMESPACE
// It listens on loopback addresses only and stops on SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Written by the signal handler and read by main's accept loop; volatile sig_atomic_t is the type
// a handler may portably write.
volatile std::sig_atomic_t stopping = 0;

void OnSignal(int) {
    stopping = 1;
}

// One send may take only part of the bytes, so the loop goes on from where the last one stopped.
// MSG_NOSIGNAL turns a peer that has gone into an error return, where SIGPIPE would end the
// process.
bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Collects bytes in `head` until the blank line, then only counts body bytes down and replies when
// none are left. The static buffer keeps 1 MiB off the stack and is shared by all calls, so two
// connections must not be served at once. A peer that closes early gets no reply.
void Serve(int fd, const std::string& reply, std::FILE* dump) {
    std::string head;
    static char buffer[1 << 20];
    std::size_t bodyLeft = 0;
    bool inBody = false;
    while (true) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        std::size_t used = static_cast<std::size_t>(got);
        if (!inBody) {
            head.append(buffer, used);
            // Searches all the bytes so far, as the blank line may be split between two reads.
            const std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                continue;
            }
            std::string lower = head.substr(0, end);
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            // The leading line break ties the match to the start of a header line; the pattern is
            // 17 characters long, hence the +17 below. Without the header the body counts as
            // empty.
            const std::size_t at = lower.find("\r\ncontent-length:");
            const std::size_t length =
                at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
            // Body bytes that came along with the head: with `end` at 100 and 150 bytes read, 46
            // of them.
            const std::size_t already = head.size() - (end + 4);
            if (dump != nullptr) {
                std::fwrite(head.data() + end + 4, 1, already, dump);
            }
            bodyLeft = length > already ? length - already : 0;
            inBody = true;
            // These bytes are already taken off bodyLeft, so the subtraction below must not count
            // them again.
            used = 0;
        } else if (dump != nullptr) {
            std::fwrite(buffer, 1, used, dump);
        }
        // Clamped, as an unsigned count would wrap if more bytes came than were announced.
        bodyLeft -= used < bodyLeft ? used : bodyLeft;
        if (bodyLeft == 0) {
            SendAll(fd, reply);
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: fax_sink ADDRESS PORT NAMESPACE [DUMP]\n");
        return 2;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "fax_sink: %s is not a loopback address\n", argv[1]);
        return 2;
    }
    const std::string body =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"") + argv[3] +
        "\">875</string>";
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::fprintf(stderr, "fax_sink: cannot listen on %s:%s: %s\n", argv[1], argv[2],
                     std::strerror(errno));
        return 1;
    }
    std::printf("listening on %s:%s\n", argv[1], argv[2]);
    std::fflush(stdout);
    while (stopping == 0) {
        pollfd p{listener, POLLIN, 0};
        // The 200 ms limit lets the loop look at `stopping` again even when nobody connects.
        if (::poll(&p, 1, 200) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // Mode "wb" empties the file for each connection, so it ends up holding the last one's
            // body.
            std::FILE* dump = argc == 5 ? std::fopen(argv[4], "wb") : nullptr;
            Serve(fd, reply, dump);
            if (dump != nullptr) {
                std::fclose(dump);
            }
            ::close(fd);
        }
    }
    ::close(listener);
    return 0;
}
