#include "appcore/SendJob.h"

#include <exception>
#include <utility>

namespace app {

SendJob::SendJob(Wake wake) : wake_(std::move(wake)) {}

SendJob::~SendJob() {
    Shutdown();
}

bool SendJob::Start(Work work) {
    if (running_) {
        return false;
    }
    if (worker_.joinable()) {
        worker_.join();  // a worker whose outcome was dropped by Shutdown
    }
    stop_.store(false);
    question_.reset();
    answer_.reset();
    sent_.store(0);
    total_.store(0);
    known_.store(false);
    wakePending_.store(false);
    lastWake_ = std::chrono::steady_clock::now() - kWakeInterval;  // the first report wakes
    closing_ = false;
    {
        const std::lock_guard lock(outcomeMutex_);
        outcome_.reset();
    }
    worker_ = std::thread([this, work = std::move(work)] {
        fax::SendOutcome outcome;
        try {
            outcome = work(stop_, [this](std::uint64_t sent, std::uint64_t total) {
                OnProgress(sent, total);
            });
        } catch (const std::exception& error) {
            // Work must not throw; should it, the view still gets an outcome.
            outcome.kind = fax::SendOutcome::Kind::Failed;
            outcome.failure.reason = error.what();
        } catch (...) {
            outcome.kind = fax::SendOutcome::Kind::Failed;
            outcome.failure.reason = "unknown error";
        }
        {
            const std::lock_guard lock(outcomeMutex_);
            outcome_ = std::move(outcome);
        }
        wake_();  // the end always wakes, pending progress or not
    });
    running_ = true;
    return true;
}

bool SendJob::Uploaded() const noexcept {
    const std::uint64_t total = total_.load();
    return known_.load() && total > 0 && sent_.load() >= total;
}

bool SendJob::CancelOffered() const noexcept {
    return running_ && !stop_.load() && !Uploaded();
}

void SendJob::Cancel() noexcept {
    if (CancelOffered()) {
        Stop();
    }
}

void SendJob::Stop() noexcept {
    {
        const std::lock_guard lock(questionMutex_);
        stop_.store(true);
    }
    answered_.notify_all();
}

bool SendJob::AskFromWork(JobQuestion question) {
    {
        std::lock_guard lock(questionMutex_);
        if (stop_.load()) {
            return false;
        }
        question_ = std::move(question);
        answer_.reset();
    }
    wake_();
    std::unique_lock lock(questionMutex_);
    answered_.wait(lock, [this] { return answer_.has_value() || stop_.load(); });
    question_.reset();
    return answer_.value_or(false) && !stop_.load();
}

std::optional<JobQuestion> SendJob::TakeQuestion() {
    const std::lock_guard lock(questionMutex_);
    std::optional<JobQuestion> question = std::move(question_);
    question_.reset();
    return question;
}

void SendJob::Answer(bool yes) {
    {
        const std::lock_guard lock(questionMutex_);
        answer_ = yes;
    }
    answered_.notify_all();
}

void SendJob::Close() noexcept {
    if (!running_) {
        return;
    }
    closing_ = true;
    Cancel();
}

SendProgress SendJob::Progress() {
    wakePending_.store(false);
    SendProgress progress;
    progress.sent = sent_.load();
    progress.total = total_.load();
    progress.known = known_.load();
    progress.closing = closing_;
    if (Uploaded()) {
        progress.phase = SendPhase::WaitingForAnswer;
    } else if (stop_.load()) {
        progress.phase = SendPhase::Cancelling;
    }
    return progress;
}

std::optional<fax::SendOutcome> SendJob::TakeOutcome() {
    std::optional<fax::SendOutcome> outcome;
    {
        const std::lock_guard lock(outcomeMutex_);
        if (!running_ || !outcome_) {
            return std::nullopt;
        }
        outcome = std::move(outcome_);
        outcome_.reset();
    }
    worker_.join();  // it has nothing left to do but end
    running_ = false;
    return outcome;
}

void SendJob::Shutdown() noexcept {
    if (worker_.joinable()) {
        Stop();  // also ends a wait for an answer
        worker_.join();
    }
    const std::lock_guard lock(outcomeMutex_);
    outcome_.reset();
    running_ = false;
}

void SendJob::OnProgress(std::uint64_t sent, std::uint64_t total) {
    // The figures first, so a view woken below reads them.
    total_.store(total);
    sent_.store(sent);
    known_.store(true);
    // libcurl calls this far more often than a window can show it: one wake
    // pending at a time (the view reads the latest figures when it comes),
    // and no more than one each kWakeInterval until the upload is complete.
    const auto now = std::chrono::steady_clock::now();
    const bool complete = total > 0 && sent >= total;
    if (!complete && now - lastWake_ < kWakeInterval) {
        return;
    }
    if (wakePending_.exchange(true)) {
        return;
    }
    lastWake_ = now;
    wake_();
}

SendJob::Work SendDocumentWork(const fax::ServiceSettings& settings, std::string path) {
    return [settings, path = std::move(path)](const std::atomic<bool>& stop,
                                              const fax::ProgressFn& progress) {
        return fax::SendDocument(settings, path, {&stop, progress, {}});
    };
}

}  // namespace app
