#pragma once
// What a send session draws in the Qt window, written once for the single
// send and the batch: the controls off while it runs, the progress dialog
// after its delay, the questions and the box at the end.

#include <QObject>
#include <functional>

#include "app/Dialogs.h"
#include "appcore/SendSession.h"

class QTimer;
class QWidget;

namespace app {

class ProgressDialog;

class SendViewQt : public QObject, public SendView {
    Q_OBJECT

  public:
    /// What the view hands back to its session, on the window's thread.
    struct Session {
        std::function<void()> progressDue;
        std::function<void()> cancelRequested;
    };

    /// Draws over `window`: `setControlsEnabled` turns the window's send
    /// controls on and off, boxes go through `dialogs` (kept by the
    /// caller), the progress dialog is at least `progressWidth` wide (0: its
    /// own width).
    SendViewQt(QWidget& window, std::function<void(bool)> setControlsEnabled,
               const Dialogs& dialogs, int progressWidth = 0);

    /// Where the progress delay's end and Cancel go; set before a send.
    void SetSession(Session session) { session_ = std::move(session); }
    /// The progress dialog while it shows, else null.
    ProgressDialog* Progress() const { return progress_; }

    void SetSendControlsEnabled(bool enabled) override;
    void StartProgressDelay(std::chrono::milliseconds delay) override;
    void StopProgressDelay() override;
    void ShowProgress(const ProgressText& text) override;
    void HideProgress() override;
    bool Ask(const std::string& question, bool defaultYes) override;
    void ShowNotice(const Notice& notice) override;
    void CloseWindow() override;

  private:
    QWidget& window_;
    std::function<void(bool)> setControlsEnabled_;
    const Dialogs& dialogs_;
    const int progressWidth_;
    Session session_;
    QTimer* const progressDelay_;
    ProgressDialog* progress_ = nullptr;
};

}  // namespace app
