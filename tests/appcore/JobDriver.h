#pragma once
// The view's side of a SendJob for tests: counts the wakes and, like a view's
// message loop, answers them on the test's thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "appcore/SendJob.h"

namespace appcoretest {

class Wakes {
  public:
    app::SendJob::Wake Function() {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    int Count() {
        const std::lock_guard lock(mutex_);
        return count_;
    }
    /// Waits until more than `seen` wakes came; false when `limit` passed first.
    bool WaitBeyond(int seen, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ > seen; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

/// Answers each wake as a view does (Progress, then TakeOutcome) until the
/// outcome comes or a wake is `limit` late; `onProgress` sees every reading
/// taken while the send ran and may act on the job.
inline std::optional<fax::SendOutcome> Drive(
    app::SendJob& job, Wakes& wakes,
    const std::function<void(const app::SendProgress&)>& onProgress = {},
    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    int seen = 0;
    while (wakes.WaitBeyond(seen, limit)) {
        seen = wakes.Count();
        if (std::optional<fax::SendOutcome> outcome = job.TakeOutcome()) {
            return outcome;
        }
        const app::SendProgress progress = job.Progress();
        if (onProgress) {
            onProgress(progress);
        }
    }
    return std::nullopt;
}

}  // namespace appcoretest
