#include "appcore/SendSession.h"

#include <utility>

namespace app {

SendSession::SendSession(SendView& view, SendJob::Wake wake, SendSteps steps)
    : view_(view), steps_(std::move(steps)), job_(std::move(wake)) {}

SendSession::~SendSession() {
    Shutdown();
}

bool SendSession::Start(const fax::ServiceSettings& settings, SendRequest request) {
    if (job_.Running()) {
        return false;  // one send at a time: a second press or Enter makes no request
    }
    if (steps_.beforeSend && !steps_.beforeSend(request, view_)) {
        return false;
    }
    if (!job_.Start(steps_.work ? steps_.work(settings, request)
                                : SendDocumentWork(settings, request.path))) {
        return false;
    }
    request_ = std::move(request);
    view_.SetSendControlsEnabled(false);
    view_.StartProgressDelay(kProgressDelay);
    return true;
}

void SendSession::ProgressDue() {
    if (job_.Running() && !progressShown_) {
        ShowProgressNow();
    }
}

void SendSession::ShowProgressNow() {
    // Reading the figures also re-arms the job's wake.
    const ProgressText text = TextNow();
    // Not modal: the disabled controls already keep a second send out, and
    // the window can still be moved, minimised and closed.
    progressShown_ = true;
    view_.ShowProgress(text);
}

ProgressText SendSession::TextNow() {
    const SendProgress progress = job_.Progress();
    return steps_.progressText ? steps_.progressText(progress) : ProgressTextFor(progress);
}

void SendSession::Woken() {
    if (std::optional<fax::SendOutcome> outcome = job_.TakeOutcome()) {
        Finish(*outcome);
        return;
    }
    if (!job_.Running()) {
        return;
    }
    // Read even without a dialog: reading re-arms the job's wake.
    const ProgressText text = TextNow();
    if (progressShown_) {
        view_.ShowProgress(text);
    }
}

void SendSession::CancelRequested() {
    // Takes effect only while the document is not wholly sent; the fax core
    // decides that at the moment it looks, so the outcome says what happened.
    job_.Cancel();
    if (job_.Running() && progressShown_) {
        view_.ShowProgress(TextNow());
    }
}

bool SendSession::CloseRequested() {
    if (!job_.Running()) {
        return true;
    }
    job_.Close();  // cancels an upload; a document wholly sent waits
    // The dialog says why the window has not gone yet.
    ShowProgressNow();
    return false;
}

void SendSession::Finish(const fax::SendOutcome& outcome) {
    view_.StopProgressDelay();
    if (progressShown_) {
        progressShown_ = false;
        view_.HideProgress();
    }
    view_.SetSendControlsEnabled(true);
    if (steps_.afterSend) {
        steps_.afterSend(request_, outcome);
    }
    const bool closing = job_.Closing();
    const std::optional<Notice> notice = steps_.notice
                                             ? steps_.notice(request_, outcome, closing)
                                             : NoticeFor(outcome, request_.typedPath, closing);
    if (notice) {
        view_.ShowNotice(*notice);
    }
    if (closing) {
        view_.CloseWindow();
    }
}

void SendSession::Shutdown() noexcept {
    // A send still running stops if it can, else ends by its answer or
    // time-out; its worker's copy of the credentials is wiped as it ends.
    job_.Shutdown();
}

}  // namespace app
