/*
 * Joins one batch session at a time to the view that draws it. The view's progress and cancel
 * callbacks lead into the session, and the session's wakes come back through the window's event
 * queue. Both directions test session_, which is null before the first Start and while a new batch
 * is being set up.
 */
#include "app/BatchWindow.h"

#include <QWidget>

#include "app/SendViewQt.h"
#include "appcore/JournalModel.h"
#include "fax/Paths.h"

namespace app {

BatchWindow::BatchWindow(QWidget& window, std::vector<QWidget*> controls, const Dialogs& dialogs)
    : QObject(&window),
      view_(new SendViewQt(
          window,
          [controls = std::move(controls)](bool enabled) {
              for (QWidget* control : controls) {
                  control->setEnabled(enabled);
              }
          },
          dialogs, 440)) {
    view_->SetSession({[this] {
                           if (session_ != nullptr) {
                               session_->ProgressDue();
                           }
                       },
                       [this] {
                           if (session_ != nullptr) {
                               session_->CancelRequested();
                           }
                       }});
}

BatchWindow::~BatchWindow() {
    // Shutdown runs while journal_ is still alive, as the session may hold a pointer to it.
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
    // The old session had to go first, since it may point into journal_, which is filled anew
    // here.
    if (!OpenBatchJournal(*view_, journal_)) {
        return false;
    }
    // The wake comes on the worker; the window's thread answers it.
    session_ = std::make_unique<BatchSession>(
        *view_,
        [this] {
            // Queued on this object, so a wake still waiting when the window goes is dropped.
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

ProgressDialog* BatchWindow::Progress() const {
    return view_->Progress();
}

}  // namespace app
