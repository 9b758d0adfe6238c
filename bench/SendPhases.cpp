// Where one send's time goes, phase by phase, for the send benchmark's
// per-phase line: reading the document (counting its escapes, the exact
// Content-Length, in the same pass, as a send does), counting them alone for
// comparison, encoding the body alone as the HTTP client would pull it, and
// the whole send to a sink (which reads again and encodes on a second
// thread while it sends). Usage: fax_send_phases SETTINGS FILE
// Prints one line: seconds of wall time and of system time per phase.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fax/DocumentBuffer.h"
#include "fax/FormBody.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"
#include "fax/ServiceSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

double SystemSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

struct Phase {
    const char* name;
    double wall = 0;
    double system = 0;
};

template <typename F>
Phase Time(const char* name, F&& work) {
    const double system = SystemSeconds();
    const auto started = Clock::now();
    work();
    return {name, std::chrono::duration<double>(Clock::now() - started).count(),
            SystemSeconds() - system};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fax_send_phases SETTINGS FILE\n");
        return 2;
    }
    fax::InitHttpTransport();
    const fax::ServiceSettings settings = fax::LoadServiceSettings(argv[1]);
    std::vector<Phase> phases;

    fax::CountedDocument counted;
    phases.push_back(Time("read+count", [&] {
        auto read = fax::ReadCountedDocument(argv[2], settings.MaxDocumentBytes);
        if (!read) {
            std::fprintf(stderr, "fax_send_phases: %s\n", read.error().text.c_str());
            std::exit(1);
        }
        counted = std::move(*read);
    }));
    const fax::DocumentBuffer& document = counted.bytes;
    std::size_t length = 0;
    phases.push_back(Time("count-alone", [&] { length = fax::EncodedBase64Length(document); }));
    std::size_t encoded = 0;
    phases.push_back(Time("encode", [&] {
        fax::FormBody body;
        body.Encoded(fax::kContentPrefix).EncodedBase64(document);
        fax::FormBody::Reader reader(body);
        std::string buffer(512 * 1024, '\0');  // libcurl's upload buffer
        while (const std::size_t got = reader.Read(buffer.data(), buffer.size())) {
            encoded += got;
        }
    }));
    fax::SendResult sent;
    phases.push_back(Time("send", [&] {
        const fax::Secret digest = fax::PasswordDigest(settings);
        sent = fax::FaxSender(settings).Send({settings.AccountSerial.Reveal(),
                                              digest.Reveal(),
                                              settings.FaxDestination,
                                              fax::DocumentContent(counted),
                                              fax::kFaxTitle,
                                              {},
                                              {}});
    }));
    if (!sent || encoded < length || length != counted.encodedLength) {
        std::fprintf(stderr, "fax_send_phases: the send failed\n");
        return 1;
    }
    std::printf("phases:");
    for (const Phase& phase : phases) {
        std::printf(" %s %.3f s (sys %.3f)", phase.name, phase.wall, phase.system);
    }
    // The send encodes on a second thread while it uploads: with two
    // processors it takes about the longer of the two, not their sum.
    std::printf("; send / encode alone %.2f\n", phases[3].wall / phases[2].wall);
    return 0;
}
