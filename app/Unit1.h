#pragma once
// Unit1: the main window TForm1 and its send command.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "app/Dialogs.h"
#include "appcore/SendJob.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app {

class ProgressDialog;

/// The open-file dialog's single filter entry: "文件 (*.doc)", matching *.doc.
QString OpenimageFilter();

/// The window's place and outer (frame) size on the screen.
inline constexpr int kFormLeft = 463;
inline constexpr int kFormTop = 197;
inline constexpr int kFormOuterWidth = 534;
inline constexpr int kFormOuterHeight = 179;
/// The client size used until the frame is known: the outer size less a
/// Windows-like frame (8 px borders, 30 px caption).
inline constexpr int kFormInitialClientWidth = 518;
inline constexpr int kFormInitialClientHeight = 141;

/// The main window `Form1`. Its controls sit at fixed places, with no layout
/// manager, and keep them when the window is resized.
class TForm1 : public QWidget {
    Q_OBJECT

    // Declared before the controls: creating them already sends events to
    // event(), which reads it.
    bool frameSettled_ = false;

  public:
    /// Builds the window and its controls, then runs FormCreate with the
    /// loaded settings. `dialogs` answers the modal dialogs.
    explicit TForm1(const fax::ServiceSettings& settings, Dialogs dialogs = DefaultDialogs(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* const Label2;
    QLineEdit* const Edit2;
    QPushButton* const Button2;
    QPushButton* const Button3;

    /// Wipes the credentials the window holds; no send can succeed afterwards.
    void ClearCredentials() noexcept { settings_.Clear(); }

    /// The choose-file action of Button2.
    void Button2Click();
    /// The send command of Button3: starts the send (through fax::FaxSender,
    /// the engine of fax::SendFax, to ServiceHost's port 8060) on a worker
    /// and returns at once; the answer, or why there is none, is shown when
    /// it ends.
    /// While it runs Button3, Button2 and Edit2 are disabled and a further
    /// call does nothing; after kProgressDelayMs the progress dialog shows.
    void Button3Click();
    /// True from Button3Click until the send has ended.
    bool SendRunning() const;

    /// How long a send runs before its progress dialog appears.
    static constexpr int kProgressDelayMs = 500;

    /// Opens the settings dialog (Ctrl+, or the context menu of the window's
    /// background); what it saves applies from the next send.
    void OpenSettings();
    /// The settings for the next send: the credentials, ServiceHost and
    /// FaxDestination. ServiceNamespace keeps the value the contracts were
    /// registered with at start-up.
    void ReplaceSettings(const fax::ServiceSettings& settings);

  protected:
    bool event(QEvent* event) override;
    /// Return and keypad Enter on a focused button press it; in the path box
    /// they press Button3. Once per press: a held key's repeats do nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// During a send the window stays until the send has ended: an upload
    /// in progress is cancelled, a document wholly sent waits for its answer
    /// (the gateway may have the fax; the answer is shown), then it closes.
    void closeEvent(QCloseEvent* event) override;

  private:
    /// Takes AccountSerial and AccountPassword, and the values fixed for the
    /// process (ServiceHost, ServiceNamespace, FaxDestination).
    void FormCreate(const fax::ServiceSettings& settings);
    /// Sizes the client area so that the frame measures 534 x 179, and puts
    /// the frame at 463,197.
    void ApplyOuterSize();
    /// 463,197 where the whole frame fits on the screen's available area
    /// there; otherwise the nearest place where it does.
    QPoint FramePlace() const;
    bool FrameKnown() const;

    fax::ServiceSettings settings_;
    Dialogs dialogs_;

    // The send in progress (Button3Click).
    /// The job's wake, on the window's thread: its outcome or its figures.
    void SendWoken();
    void SendFinished(const fax::SendOutcome& report);
    void ShowProgressDialog();
    void UpdateProgressDialog();
    void CancelSend();
    void SetSendControlsEnabled(bool enabled);

    SendJob job_;
    QTimer* const progressDelay_;
    ProgressDialog* progress_ = nullptr;
    std::string sentPath_;  // the path box's text at the send, for messages (UTF-8)
    QPointer<QWidget> focusBeforeSend_;
};

}  // namespace app
