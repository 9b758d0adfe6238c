#pragma once
// The window's send controller, written once for every view: the one-send
// guard, the progress dialog's delay, cancel, close during a send and the
// notice at the end. A view only draws what the session asks for through
// SendView, and hands it the user's actions and the job's wakes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appcore/ProgressText.h"
#include "appcore/SendJob.h"
#include "appcore/SendNotice.h"
#include "appcore/WindowPlace.h"
#include "fax/ServiceSettings.h"

namespace app {

/// The main window's frame: its place and outer size in logical pixels.
inline constexpr Box kFormFrame{463, 197, 534, 179};
/// How long a send runs before its progress dialog appears.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

/// What a view draws for the send session. Every call comes on the view's
/// thread, from one of the session's functions.
class SendView {
  public:
    virtual ~SendView() = default;
    /// Enables or disables the path box and both buttons.
    virtual void SetSendControlsEnabled(bool enabled) = 0;
    /// Arms a one-shot timer that calls SendSession::ProgressDue after `delay`.
    virtual void StartProgressDelay(std::chrono::milliseconds delay) = 0;
    /// Disarms that timer; nothing when it is not armed.
    virtual void StopProgressDelay() = 0;
    /// Shows the progress dialog with `text`, opening it when it is not
    /// open; its Cancel calls SendSession::CancelRequested.
    virtual void ShowProgress(const ProgressText& text) = 0;
    /// Closes the progress dialog.
    virtual void HideProgress() = 0;
    /// Asks `question` (UTF-8) with Yes and No, Yes or No the default
    /// button as `defaultYes` says; true for Yes.
    virtual bool Ask(const std::string& question, bool defaultYes) = 0;
    /// Shows the box `notice` describes, modally.
    virtual void ShowNotice(const Notice& notice) = 0;
    /// Closes the window for good.
    virtual void CloseWindow() = 0;
};

/// One press of the send button.
struct SendRequest {
    /// The document's path, bytes as the file system takes them.
    std::string path;
    /// The path box's text (UTF-8), which the messages name.
    std::string typedPath;
};

/// Steps that every send passes through, whichever view started it.
struct SendSteps {
    /// Before any request is made: may ask the user through the view; false
    /// cancels the send (nothing sent, no notice, the controls stay usable).
    std::function<bool(const SendRequest& request, SendView& view)> beforeSend;
    /// Once the send has ended, before its notice: what came of it.
    std::function<void(const SendRequest& request, const fax::SendOutcome& outcome)> afterSend;
    /// The work in place of SendDocumentWork (a batch brings its own).
    std::function<SendJob::Work(const fax::ServiceSettings& settings, const SendRequest& request)>
        work = nullptr;
    /// The progress dialog's texts in place of ProgressTextFor.
    std::function<ProgressText(const SendProgress& progress)> progressText = nullptr;
    /// The box at the end in place of NoticeFor.
    std::function<std::optional<Notice>(const SendRequest& request, const fax::SendOutcome& outcome,
                                        bool closing)>
        notice = nullptr;
};

struct JournalRun;

class SendSession {
  public:
    /// `wake` is the job's wake: the view marshals it to its own thread and
    /// there calls Woken(). With `journal`, every send is recorded there:
    /// its intent before the first byte goes out, its end afterwards; a
    /// document sent to the same number within the settings'
    /// DuplicateWindowHours is asked about first (default: do not send), and
    /// a journal that cannot be used is asked about (send unrecorded or not).
    SendSession(SendView& view, SendJob::Wake wake, SendSteps steps = {},
                std::optional<std::filesystem::path> journal = std::nullopt);
    /// Shutdown().
    ~SendSession();
    SendSession(const SendSession&) = delete;
    SendSession& operator=(const SendSession&) = delete;

    /// Sends the document of `request` with its own copy of `settings`:
    /// disables the controls and arms the progress delay. False, doing
    /// nothing more, while a send runs or when the before-send step cancels.
    bool Start(const fax::ServiceSettings& settings, SendRequest request);
    /// True from Start until the send's end has been shown.
    bool Running() const noexcept { return job_.Running(); }
    /// The progress delay has passed: the dialog opens if the send still runs.
    void ProgressDue();
    /// The job's wake, on the view's thread: a question, the end of the
    /// send, or figures.
    void Woken();
    /// Cancel in the progress dialog: stops the upload if it may still stop.
    void CancelRequested();
    /// The user closes the window: true when it may close now; during a send
    /// false, the upload is cancelled (a document wholly sent waits for its
    /// answer) and the window closes itself once the send has ended.
    bool CloseRequested();
    /// Ends a running send without showing anything (the window is going).
    void Shutdown() noexcept;

  private:
    void ShowProgressNow();
    ProgressText TextNow();
    void Finish(const fax::SendOutcome& outcome);
    SendJob::Work Recorded(const fax::ServiceSettings& settings, std::string path,
                           std::shared_ptr<JournalRun> run);

    SendView& view_;
    SendSteps steps_;
    std::optional<std::filesystem::path> journal_;
    std::shared_ptr<JournalRun> run_;  // the running send's journal use
    SendJob job_;
    SendRequest request_;
    bool progressShown_ = false;
};

}  // namespace app
