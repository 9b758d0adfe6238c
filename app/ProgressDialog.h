#pragma once
// The dialog over the window while a send runs; it draws what
// app::ProgressTextFor says for the send's figures.

#include <QDialog>

#include "appcore/ProgressText.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

/// A dialog window over its parent (not modal: the parent disables what
/// would start another send), captioned with the application's title.
/// Cancel (the button, Escape or the close button) asks to stop while the
/// texts offer it; the user can never dismiss it otherwise.
class ProgressDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ProgressDialog(QWidget* parent);

    /// Shows the texts, the percentage and whether Cancel is offered.
    void SetTexts(const ProgressText& text);
    /// True while the Cancel button is offered.
    bool CancelOffered() const { return cancelOffered_; }

    QLabel* StatusLabel() const { return status_; }
    QLabel* DetailLabel() const { return detail_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

  signals:
    /// The user asked to stop the upload.
    void cancelRequested();

  public slots:
    /// Escape and the close button: a request to cancel while that is offered.
    void reject() override;

  private:
    QLabel* status_;
    QProgressBar* bar_;
    QLabel* detail_;
    QLabel* note_;
    QPushButton* cancel_;
    bool cancelOffered_ = true;
};

}  // namespace app
