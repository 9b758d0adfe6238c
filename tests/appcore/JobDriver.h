#pragma once
// The view's side of a SendJob for tests: counts the wakes and, like a view's
// message loop, answers them on the test's thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "appcore/SendJob.h"
#include "fax/ServiceSettings.h"

namespace appcoretest {

/// The namespace the test gateways answer in.
inline const std::string kNamespace = "http://tempuri.org/";

/// Settings for a send to the gateway at `host`.
inline fax::ServiceSettings SettingsFor(const std::string& host) {
    fax::ServiceSettings settings;
    settings.AccountSerial = fax::Secret(std::string_view("ABC-DEF-123-12345"));
    settings.AccountPassword = fax::Secret(std::string_view("secret"));
    settings.ServiceHost = host;
    settings.ServiceNamespace = kNamespace;
    settings.FaxDestination = "01012345678";
    return settings;
}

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

/// Answers the wakes as a window's loop does (the session's Woken) until
/// the session's send has ended; `onWake` may act in between. False when a
/// wake is long overdue.
template <class Session>
bool DriveSession(Session& session, Wakes& wakes, const std::function<void()>& onWake = {}) {
    int seen = 0;
    while (session.Running()) {
        if (!wakes.WaitBeyond(seen, std::chrono::seconds(20))) {
            return false;
        }
        seen = wakes.Count();
        session.Woken();
        if (onWake && session.Running()) {
            onWake();
        }
    }
    return true;
}

}  // namespace appcoretest
