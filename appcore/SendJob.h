#pragma once
// One send at a time on a worker thread, so a window's message loop keeps
// running: it repaints, moves, shows progress and can cancel.
//
// Why a thread and not libcurl's multi interface pumped from the event loop:
// the fax core's send is one blocking call that also makes the Base64 and
// its escapes as libcurl asks for data (some hundred milliseconds of work per
// hundred MiB); on a worker neither the wait nor that work ever reaches the
// window's loop, and the fax core stays free of any toolkit. The worker owns
// everything the send makes and hands back only the outcome.
//
// The job knows no toolkit: it calls a Wake function on the worker, and the
// view marshals that to its own thread (a queued call, PostMessageW) and
// there asks Progress() and TakeOutcome(). Every other call belongs to the
// view's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fax/HttpPost.h"
#include "fax/SendDocument.h"

namespace app {

/// Where a send stands, as its progress dialog shows it.
enum class SendPhase {
    Uploading,         ///< the document is being sent; it can still be cancelled
    WaitingForAnswer,  ///< wholly sent: the gateway may have the fax, no cancel
    Cancelling,        ///< a cancel was asked for during the upload
};

/// The figures of a running send.
struct SendProgress {
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    /// False until the worker has reported figures at all.
    bool known = false;
    SendPhase phase = SendPhase::Uploading;
    /// The window was closed during the send: it closes once the send ends.
    bool closing = false;
};

/// A yes-or-no question the work puts to the user before it goes on.
struct JobQuestion {
    std::string text;  ///< UTF-8
    bool defaultYes = true;
};

class SendJob {
  public:
    /// The work of one send, run on the worker. It must give up soon after
    /// `stop` turns true while it may still stop (the document not yet wholly
    /// sent), report upload progress through `progress`, and should not
    /// throw (an exception becomes a Failed outcome).
    using Work =
        std::function<fax::SendOutcome(const std::atomic<bool>& stop, const fax::ProgressFn&)>;
    /// Called on the worker when there is news: progress at most once per
    /// kWakeInterval and never while a wake is pending (Progress() re-arms
    /// it), the figures of a completed upload at once, and the end always.
    using Wake = std::function<void()>;

    /// How often progress may wake the view at most.
    static constexpr std::chrono::milliseconds kWakeInterval{40};

    explicit SendJob(Wake wake);
    /// Shutdown().
    ~SendJob();
    SendJob(const SendJob&) = delete;
    SendJob& operator=(const SendJob&) = delete;

    /// Starts `work` on a new worker; false, doing nothing, while a send runs.
    bool Start(Work work);
    /// True from Start until TakeOutcome has handed out the outcome.
    bool Running() const noexcept { return running_; }
    /// Asks the work to stop while the upload may still be cancelled; the
    /// outcome says whether it did (the core decides at the moment it looks).
    void Cancel() noexcept;
    /// True while a send runs, is not being cancelled and is not wholly sent.
    bool CancelOffered() const noexcept;
    /// The window was closed during the send: cancels if that is offered and
    /// remembers to close once the send has ended. Nothing when none runs.
    void Close() noexcept;
    /// True after Close() for the send that was running.
    bool Closing() const noexcept { return closing_; }
    /// The latest figures and phase; re-arms the wake for progress.
    SendProgress Progress();
    /// The outcome once the worker has ended (it is joined here), else nothing.
    /// Running() is false afterwards; Closing() still tells why it ended.
    std::optional<fax::SendOutcome> TakeOutcome();
    /// On the worker, from the work: wakes the view with `question` and waits
    /// for Answer(). False without asking once a stop was asked for, and
    /// false when a stop comes while it waits.
    bool AskFromWork(JobQuestion question);
    /// The question the work waits on, once: the view asks it, then Answer().
    std::optional<JobQuestion> TakeQuestion();
    /// The user's answer to the question taken; the work goes on.
    void Answer(bool yes);

    /// Asks the work to stop and waits for the worker to end, dropping its
    /// outcome; no wake comes afterwards. A send past the point of stopping
    /// runs to its answer or time-out.
    void Shutdown() noexcept;

  private:
    void Stop() noexcept;
    void OnProgress(std::uint64_t sent, std::uint64_t total);
    bool Uploaded() const noexcept;

    Wake wake_;
    bool running_ = false;  // view's thread only
    bool closing_ = false;  // view's thread only
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> known_{false};
    std::atomic<bool> wakePending_{false};
    std::chrono::steady_clock::time_point lastWake_{};  // the worker's alone while it runs
    std::mutex outcomeMutex_;
    std::optional<fax::SendOutcome> outcome_;  // set by the worker as it ends
    std::mutex questionMutex_;
    std::condition_variable answered_;
    std::optional<JobQuestion> question_;  // put by the work, taken by the view
    std::optional<bool> answer_;           // put by the view, taken by the work
    std::thread worker_;
};

/// The window's send as a job's work: fax::SendDocument of the document at
/// `path` (bytes, as given) with its own copy of `settings`, wiped when the
/// work is done with, stopping when asked and reporting progress.
SendJob::Work SendDocumentWork(const fax::ServiceSettings& settings, std::string path);

}  // namespace app
