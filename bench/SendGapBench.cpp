// The window's event loop during a large send: sends a document through the
// real window (Form1, offscreen) to a local gateway that reads at a fixed
// rate, and prints the longest gap between two runs of a 1 ms timer, i.e.
// the longest time the event loop was not processing events.
//
// Usage: send_gap_bench [SIZE_MIB [RATE_MIB_PER_S]]   (default 128 MiB at 32 MiB/s)
// It listens on a spare loopback address at port 8060 only, and ends by itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

// Listens on the first free 127.0.0.N:8060 from 127.0.0.90 on.
int ListenAtGatewayPort(std::string& address) {
    for (int n = 90; n < 120; ++n) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(8060);
        address = "127.0.0." + std::to_string(n);
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
            ::listen(fd, 4) == 0) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// One connection: the head, then the body at `rate` bytes a second, then the answer.
void ServeOne(int listener, double rate, std::atomic<std::size_t>& bodyBytes) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) {
        return;
    }
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::vector<char> buffer(1 << 20);
    std::string head;
    std::size_t length = 0;
    std::size_t got = 0;
    const Clock::time_point start = Clock::now();
    bool inBody = false;
    while (!inBody || got < length) {
        // Never ahead of the rate: wait until the bytes so far are due.
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(got) / rate));
        std::this_thread::sleep_until(due);
        const ssize_t n = ::recv(
            fd, buffer.data(), inBody ? std::min<std::size_t>(buffer.size(), 256 * 1024) : 4096, 0);
        if (n <= 0) {
            break;
        }
        if (!inBody) {
            head.append(buffer.data(), static_cast<std::size_t>(n));
            const std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                continue;
            }
            const std::size_t at = head.find("Content-Length: ");
            length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            got = head.size() - end - 4;
            inBody = true;
        } else {
            got += static_cast<std::size_t>(n);
        }
    }
    bodyBytes = got;
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string "
        "xmlns=\"http://tempuri.org/\">875</string>";
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const long sizeMiB = argc > 1 ? std::atol(argv[1]) : 128;
    const double rateMiB = argc > 2 ? std::atof(argv[2]) : 32.0;
    QApplication application(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath("document.doc");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "send_gap_bench: cannot write %s\n", qUtf8Printable(path));
            return 1;
        }
        // Bytes of every value, so the Base64 holds all three escaped characters.
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 2654435761U) >> 24);
        }
        for (long i = 0; i < sizeMiB; ++i) {
            file.write(block);
        }
    }

    std::string address;
    const int listener = ListenAtGatewayPort(address);
    if (listener < 0) {
        std::fprintf(stderr, "send_gap_bench: no free 127.0.0.N:8060\n");
        return 1;
    }
    std::atomic<std::size_t> bodyBytes{0};
    std::thread gateway(ServeOne, listener, rateMiB * 1024 * 1024, std::ref(bodyBytes));

    fax::ServiceSettings settings;
    settings.AccountSerial = "BEN-CHM-000-00001";
    settings.AccountPassword = "bench-password";
    settings.ServiceHost = address;
    settings.ServiceNamespace = "http://tempuri.org/";
    settings.FaxDestination = "01012345678";
    QString shown;
    app::Dialogs dialogs;
    dialogs.showMessage = [&](const QString&, const QString& text) { shown = text; };
    dialogs.showError = [&](const QString&, const QString& text) { shown = text; };
    app::TForm1 form(settings, dialogs);
    form.show();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;
    long ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestAt = now;
        }
        last = now;
        ++ticks;
        if (!form.SendRunning()) {
            tick.stop();
            application.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        form.Edit2->setText(path);
        clock.start();
        form.Button3->click();
        last = clock.nsecsElapsed();
        tick.start();
    });
    application.exec();
    gateway.join();
    ::close(listener);

    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("document %ld MiB, body %zu bytes, gateway reading at %.0f MiB/s\n", sizeMiB,
                bodyBytes.load(), rateMiB);
    std::printf("send took %.2f s, answer shown: \"%s\", %ld timer runs\n", seconds,
                qUtf8Printable(shown), ticks);
    std::printf("longest event-loop gap: %.1f ms (at %.2f s; goal < 100 ms)\n",
                static_cast<double>(longest) / 1e6, static_cast<double>(longestAt) / 1e9);
    return 0;
}
