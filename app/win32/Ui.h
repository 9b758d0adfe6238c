#pragma once
// What every window of Project1 shares: DPI scaling, the Chinese UI font,
// UTF-16 text of controls, and dialogs made from an empty in-memory template
// whose controls are created in code.

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace win32 {

/// The dots per inch of the monitor `window` is on (96 where the system
/// cannot say per monitor).
UINT DpiOf(HWND window);
/// The system's dots per inch, for a window not yet created.
UINT SystemDpi();
/// `value` logical pixels (at 96 dpi) in device pixels at `dpi`.
int Scale(int value, UINT dpi);

struct FontDeleter {
    void operator()(HFONT font) const noexcept { ::DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

/// The face every control is given: Windows' UI font for Chinese, so that
/// Chinese texts are drawn with it on every system language.
inline constexpr wchar_t kFaceName[] = L"Microsoft YaHei UI";
inline constexpr int kFontPoints = 9;
/// The UI font at `dpi`.
Font MakeFont(UINT dpi);
/// Gives `font` to `window` and to each of its child controls.
void SetFontOnAll(HWND window, HFONT font);

/// A control's text.
std::wstring TextOf(HWND control);
/// UTF-8 text as the UTF-16 a window shows.
std::wstring Wide(std::string_view utf8);
/// UTF-16 text of a window as UTF-8.
std::string Utf8(std::wstring_view text);

/// A child control at (left, top) of size (width, height) in logical
/// pixels, scaled for `dpi`.
HWND AddControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                int left, int top, int width, int height, UINT dpi, DWORD extendedStyle = 0);
/// A report-style list view whose rows the owner gives on request
/// (LVS_OWNERDATA, plus `style`), full-row selection, with a column per
/// title at the logical width beside it.
HWND AddVirtualList(HWND parent, int id, DWORD style, std::span<const std::string> titles,
                    std::span<const int> widths, int left, int top, int width, int height,
                    UINT dpi);
/// Hands a virtual list view the text it asked for in `item`.
void GiveListText(LVITEMW& item, const std::string& utf8);
/// A row's cells in column order; empty where the row cannot be read.
using RowCells = std::function<std::vector<std::string>(std::int64_t row)>;
/// Answers a virtual list's request for a cell (LVN_GETDISPINFOW in
/// `header`) with the text `cells` gives; a row at or past `rows`, or a
/// column the row lacks, is left blank. False for any other notification.
bool GiveRequestedCell(const NMHDR& header, std::int64_t rows, const RowCells& cells);
/// Tells a virtual list it has `rows` rows and has it drawn again.
void SetRowCount(HWND list, std::int64_t rows);
/// The first selected row after `after` (-1: from the top); -1 when none is.
LRESULT NextSelected(HWND list, LRESULT after = -1);
/// Selects only `row` of a list (-1: none), leaving the view where it is.
void SelectOnly(HWND list, LRESULT row);
/// Keeps `result` as a dialog's answer to WM_NOTIFY, which only reaches
/// the sender through DWLP_MSGRESULT.
INT_PTR AnswerNotify(HWND dialog, LRESULT result);

/// Moves `control` to logical-pixel coordinates scaled for `dpi`.
void PlaceControl(HWND control, int left, int top, int width, int height, UINT dpi);

/// A modal dialog with `style` and no controls of its own, run by the
/// dialog manager (Tab, Enter, Escape, the modal loop) with `procedure`;
/// `parameter` reaches WM_INITDIALOG, where the controls are created.
INT_PTR RunDialog(HWND owner, DWORD style, DLGPROC procedure, LPARAM parameter);
/// The same, modeless: the caller's message loop must pass its messages
/// through IsDialogMessageW.
HWND OpenDialog(HWND owner, DWORD style, DLGPROC procedure, LPARAM parameter);

/// The size `text` takes in `font` on `window`, wrapped at `maxWidth` device pixels.
SIZE MeasureText(HWND window, HFONT font, const std::wstring& text, int maxWidth);
/// The width `caption` takes in the caption bar's font, in device pixels.
int CaptionTextWidth(HWND window, const std::wstring& caption);

/// The application's title for the message boxes: from the running
/// executable's file name.
std::wstring ApplicationTitle();

/// Centres `window` on the work area of the monitor it is on.
void CentreOnScreen(HWND window);

/// The frame that gives `window` (with its present styles) a client area
/// of `width` x `height` device pixels.
SIZE FrameForClient(HWND window, int width, int height);
/// Sizes `window` so that its client area measures `width` x `height`
/// device pixels, keeping its place.
void SetClientSize(HWND window, int width, int height);

/// The object a window procedure serves, from the pointer given at creation:
/// a dialog's parameter (kept at WM_INITDIALOG) or a window's creation
/// parameter (kept at WM_NCCREATE). Null for the messages before.
template <class T>
T* DialogObject(HWND dialog, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    }
    return reinterpret_cast<T*>(::GetWindowLongPtrW(dialog, DWLP_USER));
}
/// The dialog procedure of a `T` given as the dialog's parameter: every
/// message from WM_INITDIALOG on goes to `T::Handle(dialog, message,
/// wParam, lParam)`; the few before it are left to the dialog manager.
template <class T>
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    T* self = DialogObject<T>(dialog, message, lParam);
    return self != nullptr ? self->Handle(dialog, message, wParam, lParam) : FALSE;
}
template <class T>
T* WindowObject(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        ::SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    return reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace win32
