#include "app/SendRunner.h"

#include <exception>
#include <utility>

namespace app {

SendRunner::SendRunner(QObject* parent) : QObject(parent) {}

SendRunner::~SendRunner() {
    Shutdown();
}

bool SendRunner::Start(Job job) {
    if (running_) {
        return false;
    }
    if (worker_.joinable()) {
        worker_.join();  // a worker that has delivered its report and is ending
    }
    stop_.store(false);
    sent_.store(0);
    total_.store(0);
    progressQueued_.store(false);
    lastQueued_ = {};
    const unsigned generation = ++generation_;
    worker_ = std::thread([this, generation, job = std::move(job)] {
        SendReport report;
        try {
            report = job(stop_, [this, generation](std::uint64_t sent, std::uint64_t total) {
                OnProgress(generation, sent, total);
            });
        } catch (const std::exception& error) {
            // A job must not throw; should one, the window still gets a report.
            report.kind = SendReport::Kind::Failed;
            report.failure.reason = error.what();
        } catch (...) {
            report.kind = SendReport::Kind::Failed;
            report.failure.reason = "unknown error";
        }
        QMetaObject::invokeMethod(
            this, [this, generation, report = std::move(report)] { Deliver(generation, report); },
            Qt::QueuedConnection);
    });
    running_ = true;
    return true;
}

void SendRunner::Shutdown() noexcept {
    ++generation_;  // a report or progress still queued is dropped
    if (worker_.joinable()) {
        stop_.store(true);
        worker_.join();
    }
    running_ = false;
}

void SendRunner::OnProgress(unsigned generation, std::uint64_t sent, std::uint64_t total) {
    sent_.store(sent);
    total_.store(total);
    // libcurl calls this far more often than a window can show it: one queued
    // update at a time, carrying the latest figures when it runs, and no more
    // than one each kProgressInterval until the upload is complete (each
    // wakes the event loop and redraws the dialog's figures).
    const auto now = std::chrono::steady_clock::now();
    const bool complete = total > 0 && sent >= total;
    if (!complete && now - lastQueued_ < kProgressInterval) {
        return;
    }
    if (progressQueued_.exchange(true)) {
        return;
    }
    lastQueued_ = now;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            progressQueued_.store(false);
            if (running_ && generation == generation_) {
                emit progressed(sent_.load(), total_.load());
            }
        },
        Qt::QueuedConnection);
}

void SendRunner::Deliver(unsigned generation, const SendReport& report) {
    if (generation != generation_) {
        return;
    }
    worker_.join();  // it has nothing left to do but end
    running_ = false;
    emit finished(report);
}

}  // namespace app
