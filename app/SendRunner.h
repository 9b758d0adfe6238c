#pragma once
// Runs the window's send on a worker thread, one at a time, so the event loop
// keeps running: the window repaints, moves, shows progress and can cancel.
//
// Why a thread and not libcurl's multi interface pumped from the event loop:
// the fax core's send is one blocking call that also makes the Base64 and
// its escapes as libcurl asks for data (some hundred milliseconds of work per
// hundred MiB); on a worker neither the wait nor that work ever reaches the
// event loop, and the fax core stays free of Qt and of an event loop of its
// own. The worker owns everything the send makes (document buffer, request
// body, curl handle, reply buffer) and hands back only a SendReport.

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "fax/HttpPost.h"
#include "fax/SendDocument.h"

namespace app {

/// How a send ended: the one recipe's outcome, which the window words.
using SendReport = fax::SendOutcome;

class SendRunner : public QObject {
    Q_OBJECT

  public:
    /// The work of one send, run on the worker. It must give up soon after
    /// `stop` turns true while it may still stop (the document not yet wholly
    /// sent), report upload progress through `progress`, and never throw.
    using Job =
        std::function<SendReport(const std::atomic<bool>& stop, const fax::ProgressFn& progress)>;

    explicit SendRunner(QObject* parent = nullptr);
    /// Stops and joins a running send (see Shutdown); its report is dropped.
    ~SendRunner() override;
    SendRunner(const SendRunner&) = delete;
    SendRunner& operator=(const SendRunner&) = delete;

    /// Starts the job on a new worker; false, doing nothing, while another runs.
    bool Start(Job job);
    /// True from Start until `finished` has been emitted.
    bool Running() const { return running_; }
    /// Asks the running job to stop; it ends by itself as `finished` says.
    void Cancel() noexcept { stop_.store(true); }
    /// Asks the job to stop and waits for the worker to end, without
    /// emitting `finished`. A job past the point of stopping runs to its end.
    void Shutdown() noexcept;

  signals:
    /// Upload progress on the window's thread, at most one queued at a time.
    void progressed(quint64 sent, quint64 total);
    /// The job's report on the window's thread; Running() is false by then.
    void finished(const app::SendReport& report);

  private:
    void OnProgress(unsigned generation, std::uint64_t sent, std::uint64_t total);
    void Deliver(unsigned generation, const SendReport& report);

    bool running_ = false;
    unsigned generation_ = 0;  // which send a queued call belongs to; window thread only
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> progressQueued_{false};
    static constexpr std::chrono::milliseconds kProgressInterval{40};
    std::chrono::steady_clock::time_point lastQueued_{};  // the worker's alone while it runs
    std::thread worker_;
};

}  // namespace app
