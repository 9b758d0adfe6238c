// The send job running the real send recipe against a gateway on loopback
// that takes the body slowly: cancel stops the upload unfinished; once the
// body is wholly sent the job waits for the answer.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "JobDriver.h"
#include "LoopbackServer.h"
#include "PacedGateway.h"
#include "TempDir.h"
#include "appcore/SendJob.h"
#include "fax/ReplyText.h"
#include "fax/SendCommand.h"
#include "fax/SendDocument.h"

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::PacedGateway;

using appcoretest::kNamespace;

// Runs real document sends against a loopback gateway, most of them through a SendJob, and
// compares the outcome with what the gateway saw. SendTo wraps the send as the job's work, the job
// runs it, and Drive hands its progress to a callback in which the test decides when to cancel.
class RealSend : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;

    std::string Document(std::size_t size) {
        const std::filesystem::path path = dir_.Path() / "doc.doc";
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path.string();
    }

    // The work runs after this function has returned, so it holds its own copies of the settings
    // and the path. The stop flag is passed on by address: the send has to see the value change
    // while it is running.
    static app::SendJob::Work SendTo(const std::string& host, const std::string& path) {
        return [settings = appcoretest::SettingsFor(host), path](const std::atomic<bool>& stop,
                                                                 const fax::ProgressFn& progress) {
            return fax::SendDocument(settings, path, {&stop, progress, {}});
        };
    }
};

TEST_F(RealSend, CancelDuringTheUploadClosesTheConnectionUnfinished) {
    // 16 MiB taken slowly keeps the upload going long enough for the cancel to arrive in the
    // middle of it.
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         32 * 1024, 5ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    appcoretest::Wakes wakes;
    app::SendJob job(wakes.Function());
    ASSERT_TRUE(job.Start(SendTo(server->Address(), Document(16 * 1024 * 1024))));
    const std::optional<fax::SendOutcome> outcome =
        appcoretest::Drive(job, wakes, [&](const app::SendProgress& progress) {
            // Waits until over 1 of the 16 MiB has gone out, so that the cancel interrupts a real
            // upload and not one still connecting.
            if (progress.known && progress.sent > 1024 * 1024 && job.CancelOffered()) {
                job.Cancel();
            }
        });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, fax::SendOutcome::Kind::NotSent);
    // The gateway sees the connection close before the whole body.
    for (int i = 0; i < 500 && !gateway.closedEarly.load(); ++i) {
        // The gateway may notice the closed connection a little after the job has ended, so it is
        // given up to 500 × 10 ms, 5 seconds.
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gateway.closedEarly.load());
    EXPECT_LT(gateway.received.load(), gateway.contentLength.load());
}

// A gateway echoing the request: the window is given the answer with the
// digest masked, as faxsend prints it.
TEST_F(RealSend, AnAnswerEchoingTheDigestComesMasked) {
    // The digest is echoed twice, bare and after “pwd=”, and both must be replaced while the job
    // id 875 stays readable.
    const std::string digest(fax::PasswordDigest(appcoretest::SettingsFor("")).Reveal());
    const auto server =
        LoopbackServer::AtGatewayPort(LoopbackServer::Answer(LoopbackServer::Response(
            200, "OK", fax::AnswerBody(kNamespace, "875 " + digest + " pwd=" + digest))));
    const fax::SendOutcome outcome =
        fax::SendDocument(appcoretest::SettingsFor(server->Address()), Document(100), {});
    ASSERT_EQ(outcome.kind, fax::SendOutcome::Kind::Answered) << outcome.failure.reason;
    EXPECT_EQ(outcome.answer, "875 *** pwd=***");
}

TEST_F(RealSend, OnceTheBodyIsInCancelIsRefusedAndTheAnswerComes) {
    // This gateway reads the body at full speed but holds its answer back until Release, which
    // keeps the job in the waiting phase as long as the test needs.
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         1024 * 1024, 0ms, false);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    appcoretest::Wakes wakes;
    app::SendJob job(wakes.Function());
    ASSERT_TRUE(job.Start(SendTo(server->Address(), Document(512 * 1024))));
    bool waited = false;
    const std::optional<fax::SendOutcome> outcome =
        appcoretest::Drive(job, wakes, [&](const app::SendProgress& progress) {
            // The phase may be reported more than once; the flag lets the steps run on the first
            // report only.
            if (progress.phase == app::SendPhase::WaitingForAnswer && !waited) {
                waited = true;
                EXPECT_FALSE(job.CancelOffered());
                // Cancel is called although it is not offered, to show that it has no effect. It
                // must come before Release, or the answer could arrive first and prove nothing.
                job.Cancel();
                gateway.Release();
            }
        });
    ASSERT_TRUE(waited);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, fax::SendOutcome::Kind::Answered);
    EXPECT_EQ(outcome->answer, "875");
    EXPECT_EQ(gateway.received.load(), gateway.contentLength.load());
}

}  // namespace
