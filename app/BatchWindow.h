#pragma once
// One document to several numbers from Form1: what the batch session asks
// the window to draw (the controls off, one progress dialog for the whole
// batch, the questions, the summary box), over the window that started it.

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "app/Dialogs.h"
#include "appcore/BatchSession.h"
#include "journal/Journal.h"

class QWidget;

namespace app {

class ProgressDialog;
class SendViewQt;

class BatchWindow : public QObject {
    Q_OBJECT

  public:
    /// Draws over `window`; `controls` are disabled while a batch runs;
    /// boxes go through `dialogs`.
    BatchWindow(QWidget& window, std::vector<QWidget*> controls, const Dialogs& dialogs);
    ~BatchWindow() override;

    /// Opens the journal (asking whether to send unrecorded when it cannot
    /// be used) and starts the batch; false when nothing started.
    bool Start(const fax::ServiceSettings& settings, BatchRequest request);
    bool Running() const { return session_ != nullptr && session_->Running(); }
    /// As SendSession::CloseRequested.
    bool CloseRequested() { return session_ == nullptr || session_->CloseRequested(); }
    /// The progress dialog while it shows, else null.
    ProgressDialog* Progress() const;
    /// The last batch started, if any.
    const BatchSession* Session() const { return session_.get(); }

  private:
    SendViewQt* const view_;
    std::optional<journal::Journal> journal_;
    std::unique_ptr<BatchSession> session_;  // one per batch, with its journal
};

}  // namespace app
