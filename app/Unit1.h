#pragma once
// Unit1: the main window TForm1 and its send command.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "app/Dialogs.h"
#include "appcore/SendSession.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app {

class BatchWindow;
class SendViewQt;

/// The open-file dialog's single filter entry: "文件 (*.doc)", matching *.doc.
QString OpenimageFilter();

/// The client size used until the frame is known: the outer size
/// (app::kFormFrame) less a Windows-like frame (8 px borders, 30 px caption).
inline constexpr int kFormInitialClientWidth = kFormFrame.width - 16;
inline constexpr int kFormInitialClientHeight = kFormFrame.height - 38;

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
    /// call does nothing; after app::kProgressDelay the progress dialog shows.
    void Button3Click();
    /// True from Button3Click until the send has ended.
    bool SendRunning() const;

    /// Opens the settings dialog (Ctrl+, or the context menu of the window's
    /// background); what it saves applies from the next send.
    void OpenSettings();
    /// Opens the 传真记录 window (Ctrl+H or the background's context menu),
    /// or raises it when it is open.
    void OpenJournal();
    /// The journal window, while it is open.
    QWidget* JournalShown() const { return journal_; }
    /// 再次发送 of a journal row: the row's file to the row's number, as a
    /// press of 发送 does, asking what a send asks.
    void Resend(const std::string& documentPath, const std::string& destination);
    /// The settings for the next send: the credentials, ServiceHost and
    /// FaxDestination. ServiceNamespace keeps the value the contracts were
    /// registered with at start-up.
    void ReplaceSettings(const fax::ServiceSettings& settings);

    /// 发送给… (Ctrl+Shift+Enter or the context menu): the recipients dialog,
    /// then the path box's document to each number chosen, as one batch.
    void SendToMany();
    /// 通讯录… (the context menu): the phone book window.
    void OpenPhoneBook();
    /// What draws the batch (its progress dialog and boxes).
    BatchWindow* Batch() const { return batch_; }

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

    /// The send controls on or off; focus returns where it was.
    void SetSendControlsEnabled(bool enabled);

    QPointer<QWidget> focusBeforeSend_;
    SendViewQt* const view_;  // what the send session draws
    QPointer<QWidget> journal_;
    SendSession session_;
    BatchWindow* batch_ = nullptr;
};

}  // namespace app
