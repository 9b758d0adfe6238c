#pragma once
// Form1, the main window: the path box, the two buttons and their label at
// their fixed places, scaled for the monitor's DPI. Its handlers start the
// layer's send job and show what the layer says; no logic of its own.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "Ui.h"
#include "appcore/BatchSession.h"
#include "appcore/SendSession.h"
#include "fax/ServiceSettings.h"

namespace win32 {

class JournalWindow;
class ProgressWindow;

/// Control and command ids of the main window.
enum : int {
    kLabel2 = 1002,
    kEdit2 = 1003,
    kButton2 = 1004,
    kButton3 = 1005,
    kOpenSettings = 1010,
    kOpenJournal = 1011,
    kSendTo = 1012,
    kOpenPhoneBook = 1013,
};

class Form1 : private app::SendView {
  public:
    /// Holds `settings` (the credentials until the window goes).
    explicit Form1(fax::ServiceSettings settings);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    /// Creates the window and shows it; false when Windows refused.
    bool Create(int show);
    HWND Window() const { return window_; }
    /// The progress dialog while it is shown, for the message loop.
    HWND ProgressDialog() const;
    /// The journal window while it is open, for the message loop.
    HWND JournalDialog() const;
    /// The keyboard shortcuts (Ctrl+, for the settings, Ctrl+H the journal).
    HACCEL Accelerators() const { return accelerators_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void AddControls();
    /// A menu or control command; false for one the window does not know.
    bool Command(int id);
    void ShowContextMenu(LPARAM place);
    /// True when the activation was handled (the focus given back).
    bool Activated(bool active);
    void Lay(UINT dpi);
    void Button2Click();
    void Button3Click();
    void OpenSettings();
    void OpenJournal();
    /// 发送给…: the recipients dialog, then the batch.
    void SendTo();
    /// Starts the batch, recorded in the journal (asking when it cannot be
    /// used); false when nothing started.
    bool StartBatch(app::BatchRequest request);
    /// Whether a send or a batch runs.
    bool Sending() const;

    // What the send session draws (SendView).
    void SetSendControlsEnabled(bool enabled) override;
    void StartProgressDelay(std::chrono::milliseconds delay) override;
    void StopProgressDelay() override;
    void ShowProgress(const app::ProgressText& text) override;
    void HideProgress() override;
    bool Ask(const std::string& question, bool defaultYes) override;
    void ShowNotice(const app::Notice& notice) override;
    void CloseWindow() override;

    fax::ServiceSettings settings_;
    HWND window_ = nullptr;
    HWND label2_ = nullptr;
    HWND edit2_ = nullptr;
    HWND button2_ = nullptr;
    HWND button3_ = nullptr;
    HWND focusBeforeSend_ = nullptr;
    HWND focusBeforeDeactivate_ = nullptr;
    HACCEL accelerators_ = nullptr;
    Font font_;
    std::wstring title_;
    std::unique_ptr<ProgressWindow> progress_;
    std::unique_ptr<JournalWindow> journal_;
    app::SendSession session_;
    // The batch under way or last run, with the journal it writes to; the
    // session draws through this window as a single send does.
    std::optional<journal::Journal> batchJournal_;
    std::unique_ptr<app::BatchSession> batch_;
};

}  // namespace win32
