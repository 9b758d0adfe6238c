/*
 * Turns a send session's calls into Qt widgets and passes two events back to it: the end of the
 * progress delay and a press of Cancel. Both go through the callbacks in session_, looked up when
 * the event comes. The progress dialog exists only between the first ShowProgress and
 * HideProgress. The window and the Dialogs are held by reference and must outlive the view.
 */
#include "app/SendViewQt.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "app/AppTitle.h"
#include "app/ProgressDialog.h"

namespace app {
namespace {

QString FromUtf8(const std::string& bytes) {
    // Invalid bytes become U+FFFD; nothing is dropped.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

SendViewQt::SendViewQt(QWidget& window, std::function<void(bool)> setControlsEnabled,
                       const Dialogs& dialogs, int progressWidth)
    : QObject(&window),
      window_(window),
      setControlsEnabled_(std::move(setControlsEnabled)),
      dialogs_(dialogs),
      progressWidth_(progressWidth),
      progressDelay_(new QTimer(this)) {
    progressDelay_->setSingleShot(true);
    connect(progressDelay_, &QTimer::timeout, this, [this] {
        // Read when the timer fires, so SetSession may follow construction; an unset callback is
        // skipped.
        if (session_.progressDue) {
            session_.progressDue();
        }
    });
}

void SendViewQt::SetSendControlsEnabled(bool enabled) {
    setControlsEnabled_(enabled);
}

void SendViewQt::StartProgressDelay(std::chrono::milliseconds delay) {
    // Starting a timer that already runs restarts it, so the delay counts from the latest call.
    progressDelay_->start(delay);
}

void SendViewQt::StopProgressDelay() {
    progressDelay_->stop();
}

void SendViewQt::ShowProgress(const ProgressText& text) {
    if (progress_ == nullptr) {
        progress_ = new ProgressDialog(&window_);
        if (progressWidth_ > 0) {
            progress_->setMinimumWidth(progressWidth_);
        }
        // Only passes the wish on; the dialog stays up until HideProgress.
        connect(progress_, &ProgressDialog::cancelRequested, this, [this] {
            if (session_.cancelRequested) {
                session_.cancelRequested();
            }
        });
        // Filled before show, so the dialog does not appear empty.
        progress_->SetTexts(text);
        progress_->show();
        return;
    }
    progress_->SetTexts(text);
}

void SendViewQt::HideProgress() {
    if (progress_ != nullptr) {
        progress_->hide();
        // Not deleted outright, as this may run inside the dialog's own cancelRequested signal.
        // The pointer is cleared at once, so the next ShowProgress builds a new dialog.
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

bool SendViewQt::Ask(const std::string& question, bool defaultYes) {
    return QMessageBox::question(
               &window_, ApplicationTitle(), FromUtf8(question), QMessageBox::Yes | QMessageBox::No,
               defaultYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

void SendViewQt::ShowNotice(const Notice& notice) {
    const QString text = FromUtf8(notice.text);
    notice.error ? dialogs_.showError(ApplicationTitle(), text)
                 : dialogs_.showMessage(ApplicationTitle(), text);
}

void SendViewQt::CloseWindow() {
    // Goes through the window's close event, which the window may refuse.
    window_.close();
}

}  // namespace app
