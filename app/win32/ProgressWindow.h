#pragma once
// The dialog over Form1 while a send runs, drawing what the layer's
// progress text says: the status line, the bar, bytes and percent, the note,
// and Cancel while the upload can still be stopped.

#include <windows.h>

#include <functional>
#include <string>

#include "Ui.h"
#include "appcore/ProgressText.h"

namespace win32 {

class ProgressWindow {
  public:
    /// Opens the dialog (modeless) over `owner`; `cancel` runs when the user
    /// asks to stop (the button, Escape or the close button) while Cancel is
    /// offered.
    ProgressWindow(HWND owner, const std::wstring& caption, std::function<void()> cancel);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    /// Shows the texts, the bar and whether Cancel is offered.
    void Show(const app::ProgressText& text);
    HWND Window() const { return dialog_; }

  private:
    friend INT_PTR CALLBACK DialogProcedure<ProgressWindow>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Lay();

    HWND dialog_ = nullptr;
    std::wstring caption_;
    std::function<void()> cancel_;
    bool cancelOffered_ = true;
    Font font_;
};

}  // namespace win32
