#pragma once
// The 传真记录 window on Windows: a modeless dialog over appcore's
// JournalModel, its table a virtual list view (the rows' texts are made only
// for the lines on screen).

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "Ui.h"
#include "appcore/BatchResend.h"
#include "appcore/JournalModel.h"
#include "fax/ServiceSettings.h"

namespace win32 {

/// Control ids of the journal window.
enum : int {
    kJournalFilter = 300,
    kJournalOutcome,
    kJournalList,
    kJournalResend,
    kJournalOpenFolder,
    kJournalExport,
    kJournalRefresh,
    kJournalStatus,
    kJournalResendFailed,
};

class JournalWindow {
  public:
    /// Opens the window beside `owner`, loading the journal at `journal`;
    /// the delivery reports are synced with `settings` as it opens and on
    /// 刷新, on a worker; `sends` sends again.
    JournalWindow(HWND owner, std::filesystem::path journal, app::JournalSends sends,
                  fax::ServiceSettings settings);
    ~JournalWindow();
    JournalWindow(const JournalWindow&) = delete;
    JournalWindow& operator=(const JournalWindow&) = delete;

    /// The dialog, for the message loop; null once it was closed.
    HWND Window() const { return dialog_; }
    /// Reads the rows again and brings it to the front.
    void Raise();
    /// A send or a batch started or ended: the buttons follow, and once it
    /// has ended its rows are read in.
    void SendingChanged();

  private:
    friend INT_PTR CALLBACK DialogProcedure<JournalWindow>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void AddControls();
    void Lay();
    void Reload();
    const journal::SendRecord* Selected() const;
    void ResendSelected();
    /// 仅重发失败的: the checks, the balance on a worker, then BalanceArrived.
    void ResendFailedSelected();
    void BalanceArrived();
    void UpdateButtons();
    /// A box over this window with `icon` and OK.
    void Tell(const std::string& text, UINT icon);
    /// A question over this window with Yes and No, Yes or No the default.
    bool Ask(const std::string& question, bool defaultYes);
    void OpenFolder();
    void Export();
    LRESULT Notified(const NMHDR& header);
    void SetStatus(const std::string& utf8);
    /// 刷新: the sync on a worker, then Reload.
    void Refresh();
    void Synced();

    std::filesystem::path journal_;
    app::JournalSends sends_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    Font font_;
    /// Reads older rows once the list view nears the end of those read.
    void Grow(int lastShown);
    app::JournalModel model_;
    fax::ServiceSettings settings_;
    std::thread worker_;
    std::string synced_;  // the worker's words, read once it has ended
    // 仅重发失败的 between the checks and the question: the balance's worker
    // and what it read, taken once it has ended.
    std::thread balanceReader_;
    std::optional<app::FailedOfBatch> resending_;
    std::optional<app::BalanceRead> balance_;
};

}  // namespace win32
