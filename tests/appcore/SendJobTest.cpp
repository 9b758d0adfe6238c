// The send job with work that keeps its contract: it reports the upload as
// it goes, stops when asked while the document is not wholly sent, and once
// it is, waits for its answer.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "JobDriver.h"
#include "appcore/SendJob.h"
#include "appcore/SendNotice.h"

namespace {

using namespace std::chrono_literals;
using app::SendJob;
using app::SendPhase;
using app::SendProgress;
using appcoretest::Drive;
using appcoretest::Wakes;

// An upload of `total` bytes in `chunk`s with `pause` between them. Stopped
// before the end it is NotSent; wholly sent it waits for `release` (at most
// ten seconds) and answers "875".
struct Upload {
    // With a total of 1,000,000 and a chunk of 5,000 the loop makes 200 reports. The three
    // pointers are optional, and whatever they point to must outlive the running work, since the
    // worker thread uses it.
    std::uint64_t total;
    std::uint64_t chunk;
    std::chrono::microseconds pause{0};
    const std::atomic<bool>* release = nullptr;
    std::atomic<int>* reports = nullptr;
    std::atomic<bool>* sawStop = nullptr;

    fax::SendOutcome operator()(const std::atomic<bool>& stop,
                                const fax::ProgressFn& progress) const {
        fax::SendOutcome outcome;
        for (std::uint64_t sent = 0; sent < total;) {
            // The stop flag is read before each chunk and not after the last one, so a stop that
            // comes once everything is sent no longer changes the result.
            if (stop.load()) {
                outcome.kind = fax::SendOutcome::Kind::NotSent;
                outcome.failure.kind = fax::SendError::Cancelled;
                return outcome;
            }
            // The minimum keeps a last, shorter chunk from pushing the figure past the total.
            sent = std::min(total, sent + chunk);
            progress(sent, total);
            if (reports != nullptr) {
                ++*reports;
            }
            std::this_thread::sleep_for(pause);
        }
        // Without a release flag the loop is skipped. The bound keeps a test that never releases
        // the work from hanging for good.
        for (int i = 0; i < 10000 && release != nullptr && !release->load(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        // Read after the wait, so it also shows a stop that was requested while the answer was
        // due.
        if (sawStop != nullptr) {
            sawStop->store(stop.load());
        }
        outcome.kind = fax::SendOutcome::Kind::Answered;
        outcome.answer = "875";
        return outcome;
    }
};

// The test never reads the progress during the upload, so the wake from the first report stays
// pending and the later reports add none. The end of the work wakes the view a second time
// regardless.
TEST(SendJob, AViewThatDoesNotReadIsWokenOnceForProgressAndOnceAtTheEndThenReadsTheFinalFigures) {
    Wakes wakes;
    SendJob job(wakes.Function());
    std::atomic<int> reports{0};
    ASSERT_TRUE(job.Start(Upload{10'000'000, 1'000, 0us, nullptr, &reports}));
    ASSERT_TRUE(wakes.WaitBeyond(1, 20s));  // progress, then the end
    // 10,000,000 bytes in chunks of 1,000 make 10,000 reports.
    EXPECT_EQ(reports.load(), 10'000);
    EXPECT_EQ(wakes.Count(), 2);  // no wake while one is pending, however many reports

    // The last figures can still be read after the work has ended, and here they are read before
    // the outcome is taken.
    const SendProgress progress = job.Progress();
    EXPECT_TRUE(progress.known);
    EXPECT_EQ(progress.sent, 10'000'000u);
    EXPECT_EQ(progress.total, 10'000'000u);
    EXPECT_EQ(progress.phase, SendPhase::WaitingForAnswer);
    const std::optional<fax::SendOutcome> outcome = job.TakeOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, fax::SendOutcome::Kind::Answered);
    EXPECT_EQ(outcome->answer, "875");
    EXPECT_FALSE(job.Running());
    EXPECT_FALSE(job.TakeOutcome());  // handed out once
}

// The work is held in its waiting phase until the view has seen that phase and made its checks, so
// the result does not depend on timing.
TEST(SendJob, OnceWhollySentCancelIsNotOfferedAndClosingWaitsForTheAnswer) {
    Wakes wakes;
    SendJob job(wakes.Function());
    std::atomic<bool> release{false};
    std::atomic<int> reports{0};
    // Starts as true so that the false expected at the end can only come from the worker's own
    // reading of the stop flag.
    std::atomic<bool> sawStop{true};
    ASSERT_TRUE(job.Start(Upload{1'000'000, 5'000, 2ms, &release, &reports, &sawStop}));
    std::vector<SendProgress> seen;
    const std::optional<fax::SendOutcome> outcome = Drive(job, wakes, [&](const SendProgress& p) {
        seen.push_back(p);
        // The second condition makes this block run once, as the block itself sets the flag at its
        // end.
        if (p.phase == SendPhase::WaitingForAnswer && !release.load()) {
            EXPECT_FALSE(job.CancelOffered());
            job.Cancel();  // asks nothing now
            EXPECT_EQ(job.Progress().phase, SendPhase::WaitingForAnswer);
            job.Close();
            EXPECT_TRUE(job.Closing());
            EXPECT_TRUE(job.Progress().closing);
            // Released only after the checks above; any earlier and the work could end while they
            // run.
            release.store(true);
        }
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, fax::SendOutcome::Kind::Answered);
    EXPECT_FALSE(sawStop.load());
    // The view heard of the upload several times, far less often than it
    // was reported, each reading no smaller than the one before.
    ASSERT_GE(seen.size(), 2u);
    // There are 200 reports, 5,000 bytes each with a pause of 2 ms, so fewer than 100 readings are
    // expected.
    EXPECT_LT(seen.size(), static_cast<std::size_t>(reports.load()) / 2);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].sent, seen[i - 1].sent);
    }
    EXPECT_EQ(seen.back().sent, 1'000'000u);
    EXPECT_EQ(seen.back().phase, SendPhase::WaitingForAnswer);
    // Closed once the answer was due: the answer is still shown.
    EXPECT_EQ(app::NoticeFor(*outcome, "a.doc", job.Closing()), (app::Notice{false, "875"}));
}

// Cancel and Close take the same path while bytes are still going out: both stop the work and lead
// to the Cancelling phase. They differ afterwards, when only a plain cancel leaves a notice to
// show.
TEST(SendJob, CancelDuringTheUploadStopsItAndClosingSaysNothingAfterwards) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "cancel");
        Wakes wakes;
        SendJob job(wakes.Function());
        EXPECT_FALSE(job.CancelOffered());  // nothing runs
        // A million chunks with 200 microseconds between them take at least 200 seconds, so the
        // upload cannot finish by itself before the request to stop arrives.
        ASSERT_TRUE(job.Start(Upload{1'000'000'000, 1'000, 200us}));
        bool asked = false;
        const std::optional<fax::SendOutcome> outcome =
            Drive(job, wakes, [&](const SendProgress& p) {
                // Waits for a reading with known figures, so the stop falls inside the upload, and
                // acts on the first such reading only.
                if (asked || !p.known) {
                    return;
                }
                asked = true;
                EXPECT_EQ(p.phase, SendPhase::Uploading);
                EXPECT_LT(p.sent, p.total);
                EXPECT_TRUE(job.CancelOffered());
                closing ? job.Close() : job.Cancel();
                // Both changes must be visible as soon as the call returns, before the worker has
                // noticed the stop.
                EXPECT_FALSE(job.CancelOffered());
                EXPECT_EQ(job.Progress().phase, SendPhase::Cancelling);
                EXPECT_EQ(job.Progress().closing, closing);
            });
        ASSERT_TRUE(asked);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, fax::SendOutcome::Kind::NotSent);
        EXPECT_EQ(job.Closing(), closing);
        const std::optional<app::Notice> notice = app::NoticeFor(*outcome, "a.doc", job.Closing());
        EXPECT_EQ(notice.has_value(), !closing);
    }
}

TEST(SendJob, OneSendAtATimeAndTheNextStartsOnceTheOutcomeIsTaken) {
    Wakes wakes;
    SendJob job(wakes.Function());
    // Holds the first send open, so the second Start surely meets a running job.
    std::atomic<bool> release{false};
    ASSERT_TRUE(job.Start(Upload{1'000, 1'000, 0us, &release}));
    std::atomic<bool> secondRan{false};
    const auto second = [&secondRan](const std::atomic<bool>&, const fax::ProgressFn&) {
        secondRan = true;
        fax::SendOutcome outcome;
        outcome.kind = fax::SendOutcome::Kind::Answered;
        outcome.answer = "second";
        return outcome;
    };
    // A refused Start returns false and must neither queue the work nor run it later; secondRan is
    // checked for that once the first outcome is in.
    EXPECT_FALSE(job.Start(second));
    EXPECT_TRUE(job.Running());
    release = true;
    std::optional<fax::SendOutcome> outcome = Drive(job, wakes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->answer, "875");
    EXPECT_FALSE(secondRan.load());

    // The same job and the same callable are accepted now that Drive has taken the first outcome.
    ASSERT_TRUE(job.Start(second));
    outcome = Drive(job, wakes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->answer, "second");
    EXPECT_FALSE(job.Closing());
}

TEST(SendJob, ShutdownWhileRunningStopsTheWorkAndDropsItsOutcome) {
    Wakes wakes;
    // Held by pointer so that the test can destroy the job at a chosen moment, in the middle of
    // its second send.
    auto job = std::make_unique<SendJob>(wakes.Function());
    std::atomic<int> reports{0};
    ASSERT_TRUE(job->Start(Upload{1'000'000'000, 1'000, 200us, nullptr, &reports}));
    // The first wake shows that the worker is under way, so Shutdown meets a running upload.
    ASSERT_TRUE(wakes.WaitBeyond(0, 20s));
    job->Shutdown();  // returns once the worker has ended
    EXPECT_FALSE(job->Running());
    EXPECT_FALSE(job->TakeOutcome());
    const int reported = reports.load();
    // Fewer bytes reported than the total means the work was cut short and did not run to its end.
    // The cast keeps both sides of the comparison unsigned.
    EXPECT_LT(static_cast<std::uint64_t>(reported) * 1'000, 1'000'000'000u);
    // A new send runs after it; destroying the job mid-send joins it too.
    ASSERT_TRUE(job->Start(Upload{1'000'000'000, 1'000, 200us}));
    job.reset();
}

// An exception that leaves a thread's function ends the whole program, so the job has to catch it
// on the worker and hand it over as an outcome, with what() as the reason.
TEST(SendJob, WorkThatThrowsEndsAsAFailureWithItsReason) {
    Wakes wakes;
    SendJob job(wakes.Function());
    ASSERT_TRUE(job.Start([](const std::atomic<bool>&, const fax::ProgressFn&) -> fax::SendOutcome {
        throw std::runtime_error("out of handles");
    }));
    const std::optional<fax::SendOutcome> outcome = Drive(job, wakes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, fax::SendOutcome::Kind::Failed);
    EXPECT_EQ(outcome->failure.reason, "out of handles");
}

}  // namespace
