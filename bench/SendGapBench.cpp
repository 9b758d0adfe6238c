// The window's event loop during a large send: sends a document through the
// real window (Form1, offscreen) to a local gateway that reads at a fixed
// rate, and prints the longest gap between two runs of a 1 ms timer, i.e.
// the longest time the event loop was not processing events.
//
// Usage: send_gap_bench [--file PATH] [--gateway ADDRESS] [--no-timer]
//                       [SIZE_MIB [RATE_MIB_PER_S]]
//   (default: a made document of 128 MiB, a gateway reading at 32 MiB/s;
//   rate 0: as fast as it can)
//   --file PATH        send this document instead of a made one
//   --gateway ADDRESS  send to a gateway already listening at ADDRESS:8060
//                      (a loopback address) instead of the built-in one
//   --no-timer         no 1 ms timer and no gap figure: the timer's own
//                      wake-ups cost CPU time, which a timing of the send
//                      should not include
// Also prints the send's time and the process's peak memory before and after
// the send, to set the window's send beside faxsend's for the same document.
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
#include <cstdint>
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
        if (rate > 0) {
            std::this_thread::sleep_until(due);
        }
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

bool IsLoopback(const std::string& address) {
    in_addr v4{};
    return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// The process's peak resident memory so far, in MiB (VmHWM).
double PeakMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::string documentPath;
    std::string gatewayAddress;
    std::vector<std::string> numbers;
    bool timer = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-timer") {
            timer = false;
        } else if ((arg == "--file" || arg == "--gateway") && i + 1 < argc) {
            (arg == "--file" ? documentPath : gatewayAddress) = argv[++i];
        } else {
            numbers.push_back(arg);
        }
    }
    if (!gatewayAddress.empty() && !IsLoopback(gatewayAddress)) {
        std::fprintf(stderr, "send_gap_bench: %s is not a loopback address\n",
                     gatewayAddress.c_str());
        return 2;
    }
    const long sizeMiB = !numbers.empty() ? std::atol(numbers[0].c_str()) : 128;
    const double rateMiB = numbers.size() > 1 ? std::atof(numbers[1].c_str()) : 32.0;
    QApplication application(argc, argv);

    QTemporaryDir dir;
    const QString path =
        documentPath.empty() ? dir.filePath("document.doc") : QString::fromStdString(documentPath);
    if (documentPath.empty()) {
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

    std::string address = gatewayAddress;
    int listener = -1;
    std::atomic<std::size_t> bodyBytes{0};
    std::thread gateway;
    if (gatewayAddress.empty()) {
        listener = ListenAtGatewayPort(address);
        if (listener < 0) {
            std::fprintf(stderr, "send_gap_bench: no free 127.0.0.N:8060\n");
            return 1;
        }
        gateway = std::thread(ServeOne, listener, rateMiB * 1024 * 1024, std::ref(bodyBytes));
    }

    // A journal of its own for the run: the user's journal stays untouched, and
    // the same document sent again asks no duplicate question, which would
    // wait for a hand that never comes.
    QTemporaryDir journalFolder;
    qputenv("FAX_JOURNAL", QFile::encodeName(journalFolder.filePath("journal.sqlite3")));

    fax::ServiceSettings settings;
    settings.AccountSerial = "BEN-CHM-000-00001";
    settings.AccountPassword = "bench-password";
    settings.ServiceHost = address;
    settings.ServiceNamespace = "http://tempuri.org/";
    settings.FaxDestination = "01012345678";
    settings.MaxDocumentBytes = std::uint64_t{4} << 30;  // room for a 1 GiB document
    QElapsedTimer clock;
    qint64 sendEnded = 0;
    QString shown;
    // The answer (or error) box ends the send; without the timer it also ends the run.
    const auto show = [&](const QString&, const QString& text) {
        shown = text;
        sendEnded = clock.nsecsElapsed();
        if (!timer) {
            QTimer::singleShot(0, &application, &QApplication::quit);
        }
    };
    app::Dialogs dialogs;
    dialogs.showMessage = show;
    dialogs.showError = show;
    app::TForm1 form(settings, dialogs);
    form.show();

    double peakBefore = 0;
    qint64 sendStarted = 0;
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
        peakBefore = PeakMiB();
        clock.start();
        sendStarted = clock.nsecsElapsed();
        form.Button3->click();
        last = clock.nsecsElapsed();
        if (timer) {
            tick.start();
        }
    });
    application.exec();
    const double seconds = static_cast<double>(sendEnded - sendStarted) / 1e9;
    if (gateway.joinable()) {
        gateway.join();
        ::close(listener);
        std::printf("document %s, body %zu bytes, gateway reading at %.0f MiB/s%s\n",
                    qUtf8Printable(path), bodyBytes.load(), rateMiB,
                    rateMiB > 0 ? "" : " (as fast as it can)");
    } else {
        std::printf("document %s, sent to the gateway at %s:8060\n", qUtf8Printable(path),
                    address.c_str());
    }
    const double peakAfter = PeakMiB();
    std::printf("peak memory %.1f MiB, %.1f MiB before the send (the window and Qt)\n", peakAfter,
                peakBefore);
    std::printf("send took %.3f s, answer shown: \"%s\", %ld timer runs\n", seconds,
                qUtf8Printable(shown), ticks);
    if (timer) {
        std::printf("longest event-loop gap: %.1f ms (at %.2f s; goal < 100 ms)\n",
                    static_cast<double>(longest) / 1e6, static_cast<double>(longestAt) / 1e9);
    }
    return 0;
}
