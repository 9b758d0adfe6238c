#include "app/BatchWindow.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "app/AppTitle.h"
#include "app/ProgressDialog.h"
#include "appcore/JournalModel.h"
#include "fax/Paths.h"

namespace app {

BatchWindow::BatchWindow(QWidget& window, std::vector<QWidget*> controls, const Dialogs& dialogs)
    : QObject(&window),
      window_(window),
      controls_(std::move(controls)),
      dialogs_(dialogs),
      progressDelay_(new QTimer(this)) {
    progressDelay_->setSingleShot(true);
    connect(progressDelay_, &QTimer::timeout, this, [this] {
        if (session_ != nullptr) {
            session_->ProgressDue();
        }
    });
}

BatchWindow::~BatchWindow() {
    if (session_ != nullptr) {
        session_->Shutdown();
    }
}

bool BatchWindow::Start(const fax::ServiceSettings& settings, BatchRequest request) {
    if (Running() || request.numbers.empty()) {
        return false;
    }
    // A batch is recorded in the journal; one that cannot be used is asked about.
    session_.reset();
    journal_.reset();
    auto opened = journal::Journal::Open(fax::DefaultJournalPath());
    if (opened) {
        journal_.emplace(std::move(*opened));
    } else if (!Ask(JournalUnavailableQuestion(opened.error()), false)) {
        return false;
    }
    // The wake comes on the worker; the window's thread answers it.
    SendView& view = *this;
    session_ = std::make_unique<BatchSession>(
        view,
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (session_ != nullptr) {
                        session_->Woken();
                    }
                },
                Qt::QueuedConnection);
        },
        BatchRecording{journal_ ? &*journal_ : nullptr, settings.DuplicateWindowHours});
    return session_->Start(settings, std::move(request));
}

void BatchWindow::SetSendControlsEnabled(bool enabled) {
    for (QWidget* control : controls_) {
        control->setEnabled(enabled);
    }
}

void BatchWindow::StartProgressDelay(std::chrono::milliseconds delay) {
    progressDelay_->start(delay);
}

void BatchWindow::StopProgressDelay() {
    progressDelay_->stop();
}

void BatchWindow::ShowProgress(const ProgressText& text) {
    if (progress_ == nullptr) {
        progress_ = new ProgressDialog(&window_);
        progress_->setMinimumWidth(440);
        connect(progress_, &ProgressDialog::cancelRequested, this,
                [this] { session_->CancelRequested(); });
        progress_->SetTexts(text);
        progress_->show();
        return;
    }
    progress_->SetTexts(text);
}

void BatchWindow::HideProgress() {
    if (progress_ != nullptr) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

bool BatchWindow::Ask(const std::string& question, bool defaultYes) {
    return QMessageBox::question(&window_, ApplicationTitle(), QString::fromStdString(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 defaultYes ? QMessageBox::Yes : QMessageBox::No) ==
           QMessageBox::Yes;
}

void BatchWindow::ShowNotice(const Notice& notice) {
    const QString text = QString::fromStdString(notice.text);
    notice.error ? dialogs_.showError(ApplicationTitle(), text)
                 : dialogs_.showMessage(ApplicationTitle(), text);
}

void BatchWindow::CloseWindow() {
    window_.close();
}

}  // namespace app
