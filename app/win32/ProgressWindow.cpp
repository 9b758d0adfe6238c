/*
 * Drives a modeless dialog from outside: the constructor opens it hidden, WM_INITDIALOG builds and
 * lays out its controls, and Show then copies one progress state after another into them. Requests
 * to stop arrive as IDCANCEL and go to the caller's callback. The window stays until the object is
 * destroyed, so the owner of the object decides when it goes.
 */
#include "ProgressWindow.h"

#include <commctrl.h>

#include "appcore/ProgressText.h"

namespace win32 {
namespace {

enum : int { kStatus = 200, kBar, kBytes, kNote };

constexpr int kWidth = 400;  // client width, logical pixels
constexpr int kHeight = 168;

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, const std::wstring& caption,
                               std::function<void()> cancel)
    : caption_(caption), cancel_(std::move(cancel)) {
    // Opened in the body, when every member is constructed: WM_INITDIALOG arrives during this call
    // and already reads caption_ and fills font_.
    dialog_ = OpenDialog(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                         &DialogProcedure<ProgressWindow>, reinterpret_cast<LPARAM>(this));
}

// The window goes first, while font_, which its controls use, still exists.
ProgressWindow::~ProgressWindow() {
    if (dialog_ != nullptr) {
        ::DestroyWindow(dialog_);
    }
}

void ProgressWindow::Lay() {
    const UINT dpi = DpiOf(dialog_);
    font_ = MakeFont(dpi);
    PlaceControl(::GetDlgItem(dialog_, kStatus), 12, 12, kWidth - 24, 20, dpi);
    PlaceControl(::GetDlgItem(dialog_, kBar), 12, 36, kWidth - 24, 18, dpi);
    PlaceControl(::GetDlgItem(dialog_, kBytes), 12, 60, kWidth - 24, 20, dpi);
    PlaceControl(::GetDlgItem(dialog_, kNote), 12, 84, kWidth - 24, 40, dpi);
    // Cancel ends 12 from the right edge: it starts at 300 and is 88 wide.
    PlaceControl(::GetDlgItem(dialog_, IDCANCEL), kWidth - 100, kHeight - 36, 88, 26, dpi);
    SetClientSize(dialog_, Scale(kWidth, dpi), Scale(kHeight, dpi));
    SetFontOnAll(dialog_, font_.get());
}

void ProgressWindow::Show(const app::ProgressText& view) {
    ::SetDlgItemTextW(dialog_, kStatus, Wide(view.status).c_str());
    ::SetDlgItemTextW(dialog_, kBytes, Wide(view.bytes).c_str());
    ::SetDlgItemTextW(dialog_, kNote, Wide(view.note).c_str());
    ::SendDlgItemMessageW(dialog_, kBar, PBM_SETPOS, static_cast<WPARAM>(view.percent), 0);
    // Hiding the button is not enough, since Escape and the close button still send IDCANCEL;
    // Handle tests this flag.
    cancelOffered_ = view.cancelShown;
    ::ShowWindow(::GetDlgItem(dialog_, IDCANCEL), view.cancelShown ? SW_SHOW : SW_HIDE);
    // Only a hidden dialog is centred, so later updates leave it where the user moved it.
    if (!::IsWindowVisible(dialog_)) {
        CentreOnScreen(dialog_);
        ::ShowWindow(dialog_, SW_SHOW);
    }
}

INT_PTR ProgressWindow::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            // Lay needs dialog_ now, before OpenDialog has returned it to the constructor.
            dialog_ = dialog;
            ::SetWindowTextW(dialog, caption_.c_str());
            const UINT dpi = DpiOf(dialog);
            // The controls start as 1 by 1 at the corner; Lay gives them their real places.
            AddControl(dialog, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kStatus, 0, 0, 1, 1, dpi);
            HWND bar = AddControl(dialog, PROGRESS_CLASSW, nullptr, 0, kBar, 0, 0, 1, 1, dpi);
            ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
            AddControl(dialog, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kBytes, 0, 0, 1, 1, dpi);
            AddControl(dialog, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kNote, 0, 0, 1, 1, dpi);
            AddControl(dialog, L"BUTTON", Wide(app::CancelButtonUtf8()).c_str(),
                       BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0, 0, 1, 1, dpi);
            Lay();
            return TRUE;
        }
        case WM_DPICHANGED:
            Lay();
            return TRUE;
        case WM_COMMAND:
            // Cancel, Escape and the close button ask to stop; the dialog
            // never closes itself: Form1 closes it when the send has ended.
            if (LOWORD(wParam) == IDCANCEL && cancelOffered_) {
                cancel_();
            }
            return TRUE;
        default:
            break;
    }
    return FALSE;
}

}  // namespace win32
