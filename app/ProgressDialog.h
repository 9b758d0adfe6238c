#pragma once
// The dialog over the window while a send runs: bytes sent of the body's
// total and a percentage; once the whole body is sent, that it waits for the
// gateway's answer and why it can no longer be cancelled.

#include <QDialog>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

/// "已发送 SENT / TOTAL 字节（P%）": the numbers grouped in threes, P rounded
/// down and within 0-100; a total of 0 counts as complete.
QString ProgressBytesText(std::uint64_t sent, std::uint64_t total);
/// The whole percentage shown for these figures, as in ProgressBytesText.
int ProgressPercent(std::uint64_t sent, std::uint64_t total);

/// A dialog window over its parent (not modal: the parent disables what
/// would start another send), captioned with the application's title.
/// Cancel (the button, Escape or the close button) asks to stop while the
/// body is being sent; the user can never dismiss it otherwise.
class ProgressDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ProgressDialog(QWidget* parent);

    /// Shows the figures; once `sent` reaches `total` the dialog says it
    /// waits for the answer, and Cancel goes away for good.
    void SetProgress(std::uint64_t sent, std::uint64_t total);
    /// After a cancel was asked for: says so and takes the button away.
    /// Does nothing once cancelling is no longer offered.
    void SetCancelling();
    /// The main window was closed: says it closes once the send has ended.
    void SetClosing();
    /// True while the Cancel button is offered.
    bool CancelOffered() const;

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
    bool uploaded_ = false;
    bool cancelling_ = false;
};

/// The texts of the dialog, in the window's language (Chinese).
QString SendingText();
QString WaitingForAnswerText();
QString NoCancelAfterUploadText();
QString CancellingText();
QString ClosingAfterSendText();

}  // namespace app
