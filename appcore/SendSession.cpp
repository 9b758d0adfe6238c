#include "appcore/SendSession.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "appcore/JournalModel.h"
#include "journal/Journal.h"
#include "journal/SendLog.h"

namespace app {

// One send's use of the journal. Opened on the view's thread, then used only
// by the worker until the job has ended.
struct JournalRun {
    std::optional<journal::Journal> store;
    std::optional<std::int64_t> row;
    std::int64_t started = 0;
    /// The user chose not to send: the session shows no box for it.
    std::atomic<bool> heldBack{false};
    /// The send's end could not be recorded: its row stays unknown.
    std::atomic<bool> endUnrecorded{false};
};

SendSession::SendSession(SendView& view, SendJob::Wake wake, SendSteps steps,
                         std::optional<std::filesystem::path> journal)
    : view_(view), steps_(std::move(steps)), journal_(std::move(journal)), job_(std::move(wake)) {}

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
    auto run = std::make_shared<JournalRun>();
    // A send with work of its own (a batch) keeps its own records.
    if (journal_ && !steps_.work) {
        journal::Result<journal::Journal> opened = journal::Journal::Open(*journal_);
        if (opened) {
            run->store.emplace(std::move(*opened));
        } else if (!view_.Ask(JournalUnavailableQuestion(opened.error()), false)) {
            return false;  // nothing goes out unrecorded without the user's word
        }
    }
    SendJob::Work work = steps_.work  ? steps_.work(settings, request)
                         : run->store ? Recorded(settings, request.path, run)
                                      : SendDocumentWork(settings, request.path);
    if (!job_.Start(std::move(work))) {
        return false;
    }
    run_ = std::move(run);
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

SendJob::Work SendSession::Recorded(const fax::ServiceSettings& settings, std::string path,
                                    std::shared_ptr<JournalRun> run) {
    return [&job = job_, settings, path = std::move(path), run = std::move(run)](
               const std::atomic<bool>& stop, const fax::ProgressFn& progress) {
        // The user's word for a send the journal cannot record.
        const auto unrecorded = [&](const journal::Error& error) {
            if (job.AskFromWork({JournalUnavailableQuestion(error), false})) {
                return true;
            }
            run->heldBack = true;
            return false;
        };
        fax::SendHooks hooks{&stop, progress, {}, {}};
        // Once the document is read and hashed, before its first byte goes out.
        hooks.beforeSend = [&](const fax::DocumentFacts& facts) {
            run->started = journal::NowMs();
            const int hours = settings.DuplicateWindowHours;
            const auto earlier =
                run->store->FindDuplicate(facts, settings.FaxDestination, hours, run->started);
            if (!earlier) {
                return unrecorded(earlier.error());
            }
            if (earlier->has_value() &&
                !job.AskFromWork({DuplicateQuestion(**earlier, hours), false})) {
                run->heldBack = true;
                return false;
            }
            const auto row =
                run->store->RecordIntent(journal::IntentFor(settings, path, facts, run->started));
            if (!row) {
                return unrecorded(row.error());
            }
            run->row = *row;
            return true;
        };
        fax::SendOutcome outcome = fax::SendDocument(settings, path, hooks);
        if (run->row) {
            // Should this fail, the row stays with its outcome unknown: the
            // gateway may have the fax, and the guard still sees it. The
            // box then says why the row reads unknown.
            run->endUnrecorded = !run->store->RecordEnd(
                *run->row, journal::EndOf(outcome, settings, journal::NowMs() - run->started));
        }
        return outcome;
    };
}

void SendSession::Woken() {
    if (std::optional<JobQuestion> question = job_.TakeQuestion()) {
        // The worker waits on the answer; no progress is due meanwhile.
        view_.StopProgressDelay();
        const bool yes = view_.Ask(question->text, question->defaultYes);
        job_.Answer(yes);
        if (yes && !progressShown_) {
            view_.StartProgressDelay(kProgressDelay);
        }
        return;
    }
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
    // The user chose not to send: nothing to tell.
    const bool heldBack = run_ && run_->heldBack;
    const bool endUnrecorded = run_ && run_->endUnrecorded;
    run_.reset();
    std::optional<Notice> notice = steps_.notice ? steps_.notice(request_, outcome, closing)
                                                 : NoticeFor(outcome, request_.typedPath, closing);
    if (notice && endUnrecorded) {
        notice->text += "\n\n" + EndUnrecordedUtf8({});
    }
    if (notice && !heldBack) {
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
