/*
 * Shows a modal message box sized to fit both its text and its caption. ShowBox keeps the contents
 * in a BoxState on its own stack and passes the address through RunDialog to BoxProcedure, so the
 * state must live until the dialog has ended. The procedure creates the controls with placeholder
 * sizes, and Lay then measures the text, places them and sizes the window. A DPI change runs Lay
 * again with the same state.
 */
#include "Box.h"

#include <algorithm>

#include "Ui.h"
#include "appcore/SettingsForm.h"

namespace win32 {
namespace {

constexpr int kTextId = 100;
constexpr int kMargin = 12;  // logical pixels around the contents
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kMaxTextWidth = 520;
constexpr int kMinWidth = 240;

struct BoxState {
    std::wstring caption;
    std::wstring text;
    bool error = false;
    // The controls use this font without owning it, so it lives here for as long as the box does.
    Font font;
};

void Lay(HWND box, BoxState& state) {
    const UINT dpi = DpiOf(box);
    state.font = MakeFont(dpi);
    const SIZE text = MeasureText(box, state.font.get(), state.text, Scale(kMaxTextWidth, dpi));
    const int margin = Scale(kMargin, dpi);
    // Zero without an error, which also drops the gap after the icon: with a 32 px icon at 96 DPI
    // the text starts at 12 + 32 + 12 = 56, otherwise at 12.
    const int icon = state.error ? ::GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = margin + (icon > 0 ? icon + margin : 0);
    const int buttonWidth = Scale(kButtonWidth, dpi);
    const int buttonHeight = Scale(kButtonHeight, dpi);

    // Wide enough for the caption beside the icon and the title bar's
    // buttons, also where a window manager draws a frame with three of them
    // in a font of its own, and for the text.
    const int captionRoom =
        std::max(CaptionTextWidth(box, state.caption) * 3 / 2 + ::GetSystemMetrics(SM_CXSMICON) +
                     3 * ::GetSystemMetrics(SM_CXSIZE) + 4 * margin,
                 Scale(kMinWidth, dpi));
    // The widest need wins. At 96 DPI a 300 px text without an icon asks for 12 + 300 + 12 = 324,
    // the button for 112, the caption for at least 240.
    const int clientWidth = std::max<int>(
        {textLeft + static_cast<int>(text.cx) + margin, captionRoom, buttonWidth + 2 * margin});
    // The taller of text and icon sets the row; a 16 px text beside a 32 px icon is centred by
    // starting 8 px lower.
    const int contentHeight = std::max<int>(text.cy, icon);
    const int clientHeight = margin + contentHeight + margin + buttonHeight + margin;

    HWND label = ::GetDlgItem(box, kTextId);
    ::SetWindowPos(label, nullptr, textLeft, margin + (contentHeight - text.cy) / 2, text.cx,
                   text.cy, SWP_NOZORDER);
    if (HWND picture = ::GetDlgItem(box, kTextId + 1); picture != nullptr) {
        ::SetWindowPos(picture, nullptr, margin, margin, icon, icon, SWP_NOZORDER);
    }
    ::SetWindowPos(::GetDlgItem(box, IDOK), nullptr, (clientWidth - buttonWidth) / 2,
                   clientHeight - margin - buttonHeight, buttonWidth, buttonHeight, SWP_NOZORDER);

    SetClientSize(box, clientWidth, clientHeight);
    SetFontOnAll(box, state.font.get());
    CentreOnScreen(box);
}

INT_PTR CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = DialogObject<BoxState>(box, message, lParam);
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowTextW(box, state->caption.c_str());
            const UINT dpi = DpiOf(box);
            AddControl(box, L"STATIC", state->text.c_str(), SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                       kTextId, 0, 0, 10, 10, dpi);
            if (state->error) {
                HWND picture =
                    AddControl(box, L"STATIC", nullptr, SS_ICON, kTextId + 1, 0, 0, 32, 32, dpi);
                ::SendMessageW(picture, STM_SETICON,
                               reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_ERROR)), 0);
            }
            AddControl(box, L"BUTTON", Wide(app::OkUtf8()).c_str(), BS_DEFPUSHBUTTON | WS_TABSTOP,
                       IDOK, 0, 0, 10, 10, dpi);
            Lay(box, *state);
            if (state->error) {
                ::MessageBeep(MB_ICONERROR);
            }
            ::SetFocus(::GetDlgItem(box, IDOK));
            return FALSE;  // the focus is set
        }
        case WM_DPICHANGED:
            // Without a state, as before WM_INITDIALOG, there is nothing to lay out.
            if (state != nullptr) {
                Lay(box, *state);
            }
            return TRUE;
        case WM_COMMAND:
            // The dialog manager sends IDCANCEL for Escape and the close button, so the box ends
            // although it has no such control.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(box, IDOK);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void ShowBox(HWND owner, const std::wstring& caption, const std::wstring& text, bool error) {
    BoxState state{caption, text, error, nullptr};
    RunDialog(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, BoxProcedure,
              reinterpret_cast<LPARAM>(&state));
}

}  // namespace win32
