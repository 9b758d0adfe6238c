/*
 * Wraps the Win32 calls that windows here share, so that sizes are given in logical pixels and
 * texts in UTF-8. Sizes pass through Scale with a DPI the caller got from DpiOf, or from SystemDpi
 * before a window exists. Dialogs start from an empty template, and their controls are added while
 * the procedure runs. A virtual list holds no texts: SetRowCount tells it how many rows there are,
 * and GiveRequestedCell fills each cell when the list asks. The only state kept between calls is
 * the looked-up DPI functions.
 */
#include "Ui.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "appcore/SendNotice.h"
#include "fax/WindowsText.h"

namespace win32 {
namespace {

// GetDpiForWindow and GetDpiForSystem exist from Windows 10 1607; looked up
// so the program still starts on Windows 8, where the system's DPI serves.
template <typename Function>
Function User32Function(const char* name) {
    // GetModuleHandleW takes no reference, so there is nothing to free. A missing module or export
    // gives null, which callers must test before calling.
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) {
        return nullptr;
    }
    // The step through void* allows the cast between unlike function pointer types; `Function`
    // must carry the export's real signature, WINAPI included.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

UINT ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    // The last step of the DPI fallback: without a screen DC, or with a value of zero or less, 96
    // is used, so Scale never gets a zero DPI.
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ::ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The template of a dialog without controls: DLGTEMPLATE, then empty menu,
// class and title. Kept in WORDs, so it is aligned as the API needs.
std::vector<WORD> EmptyTemplate(DWORD style) {
    DLGTEMPLATE head{};
    head.style = style;
    // The header takes 18 bytes, or 9 words, and the 3 zero words after it are the empty menu,
    // class and title, 12 in all. `style` must not contain DS_SETFONT, since the dialog manager
    // would then read font data beyond the end.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
    std::memcpy(words.data(), &head, sizeof head);
    return words;
}

}  // namespace

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call. Without the function, for a null window, or when it
    // answers 0 for an invalid handle, the system's DPI is used instead.
    static const auto forWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (forWindow != nullptr && window != nullptr) {
        if (const UINT dpi = forWindow(window); dpi != 0) {
            return dpi;
        }
    }
    return SystemDpi();
}

UINT SystemDpi() {
    using GetDpiForSystemFn = UINT(WINAPI*)();
    static const auto forSystem = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
    if (forSystem != nullptr) {
        if (const UINT dpi = forSystem(); dpi != 0) {
            return dpi;
        }
    }
    return ScreenDpi();
}

int Scale(int value, UINT dpi) {
    // MulDiv rounds to the nearest pixel and has a 64-bit intermediate: 10 at 144 dpi gives 15,
    // and 5 at 120 dpi gives 6 (from 6.25).
    return ::MulDiv(value, static_cast<int>(dpi), 96);
}

Font MakeFont(UINT dpi) {
    // A point is 1/72 inch, so 9 points are 12 pixels at 96 dpi and 18 at 144. The minus sign asks
    // for that character height; a positive value would include the internal leading and draw
    // smaller letters.
    return Font(::CreateFontW(-::MulDiv(kFontPoints, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL,
                              FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                              kFaceName));
}

namespace {
// A named CALLBACK: 32-bit Windows calls it stdcall, which a lambda is not.
BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
    ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    // TRUE keeps the enumeration going; FALSE would leave the remaining children with their old
    // font.
    return TRUE;
}
}  // namespace

// WM_SETFONT hands over only the handle, so the caller must keep the Font alive as long as these
// windows use it. Controls created later need another call.
void SetFontOnAll(HWND window, HFONT font) {
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::EnumChildWindows(window, &SetChildFont, reinterpret_cast<LPARAM>(font));
}

std::wstring TextOf(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    // One more character leaves room for the terminator. The reported length may exceed the real
    // one, so the text is cut to the count actually copied; an empty control or a failure gives an
    // empty string.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

std::wstring Wide(std::string_view utf8) {
    return fax::WideFromUtf8(utf8);
}

std::string Utf8(std::wstring_view text) {
    return fax::Utf8FromWide(text);
}

HWND AddControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                int left, int top, int width, int height, UINT dpi, DWORD extendedStyle) {
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND and WM_NOTIFY.
    return ::CreateWindowExW(
        extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, Scale(left, dpi),
        Scale(top, dpi), Scale(width, dpi), Scale(height, dpi), parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

HWND AddVirtualList(HWND parent, int id, DWORD style, std::span<const std::string> titles,
                    std::span<const int> widths, int left, int top, int width, int height,
                    UINT dpi) {
    HWND list = AddControl(parent, WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | style, id, left,
                           top, width, height, dpi, WS_EX_CLIENTEDGE);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // Stops at the shorter of the two spans, so a title without a width gets no column.
    for (std::size_t i = 0; i < titles.size() && i < widths.size(); ++i) {
        const std::wstring title = Wide(titles[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        // The structure's pointer is not const, but inserting only reads it. `title` lives until
        // the message has returned, which is long enough.
        column.pszText = const_cast<wchar_t*>(title.c_str());
        column.cx = Scale(widths[i], dpi);
        ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    return list;
}

void GiveListText(LVITEMW& item, const std::string& utf8) {
    const std::wstring text = Wide(utf8);
    // Copies at most cchTextMax - 1 characters and a terminator, so a long text is cut to fit the
    // list's buffer.
    lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
}

bool GiveRequestedCell(const NMHDR& header, std::int64_t rows, const RowCells& cells) {
    if (header.code != LVN_GETDISPINFOW) {
        return false;
    }
    // The list view reads the text back from the buffer it lent.
    LVITEMW& item = const_cast<LVITEMW&>(reinterpret_cast<const NMLVDISPINFOW&>(header).item);
    // A request without LVIF_TEXT lends no text buffer, so nothing may be written. The row check
    // keeps `cells` from being asked for a row that is no longer there.
    if ((item.mask & LVIF_TEXT) == 0 || item.iItem < 0 || item.iItem >= rows) {
        return true;
    }
    // The whole row is fetched for each cell, so painting five columns can call `cells` five times
    // per row; it should be cheap or cached.
    const std::vector<std::string> row = cells(item.iItem);
    const auto column = static_cast<std::size_t>(item.iSubItem);
    GiveListText(item, column < row.size() ? row[column] : std::string());
    return true;
}

// The repaint makes the list ask for its cells again, which matters when the count is the same but
// the rows have changed.
void SetRowCount(HWND list, std::int64_t rows) {
    ::SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

LRESULT NextSelected(HWND list, LRESULT after) {
    // The search starts after the given row, so passing each result back in walks the whole
    // selection until -1.
    return ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED);
}

void SelectOnly(HWND list, LRESULT row) {
    LVITEMW state{};
    // The mask names the bits to change and `state` is still zero, so sending this to index -1
    // clears both bits on every row. This must come before the new row is set, or it would be
    // cleared too.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&state));
    if (row >= 0) {
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&state));
    }
}

INT_PTR AnswerNotify(HWND dialog, LRESULT result) {
    ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    // TRUE marks the message as handled; with FALSE the dialog manager would ignore the stored
    // result.
    return TRUE;
}

void PlaceControl(HWND control, int left, int top, int width, int height, UINT dpi) {
    ::SetWindowPos(control, nullptr, Scale(left, dpi), Scale(top, dpi), Scale(width, dpi),
                   Scale(height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR RunDialog(HWND owner, DWORD style, DLGPROC procedure, LPARAM parameter) {
    // The template must outlive this call, which returns only when the dialog has ended.
    const std::vector<WORD> words = EmptyTemplate(style);
    return ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr),
                                     reinterpret_cast<const DLGTEMPLATE*>(words.data()), owner,
                                     procedure, parameter);
}

HWND OpenDialog(HWND owner, DWORD style, DLGPROC procedure, LPARAM parameter) {
    // The template is read during creation only, so it may go when this returns, though the dialog
    // stays open.
    const std::vector<WORD> words = EmptyTemplate(style);
    return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                        reinterpret_cast<const DLGTEMPLATE*>(words.data()), owner,
                                        procedure, parameter);
}

SIZE MeasureText(HWND window, HFONT font, const std::wstring& text, int maxWidth) {
    HDC dc = ::GetDC(window);
    // The old font is put back before the DC is released, so the caller may delete `font`
    // afterwards.
    HGDIOBJ previous = ::SelectObject(dc, font);
    RECT box{0, 0, maxWidth, 0};
    // An empty text still takes one line, so an empty box is not squashed.
    const std::wstring measured = text.empty() ? std::wstring(L" ") : text;
    ::DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &box,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL);
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    return {box.right - box.left, box.bottom - box.top};
}

int CaptionTextWidth(HWND window, const std::wstring& caption) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return 0;
    }
    const Font font(::CreateFontIndirectW(&metrics.lfCaptionFont));
    // The limit of 1048576 pixels is wide enough to keep the caption from wrapping. If the metrics
    // cannot be read, the width is 0.
    return MeasureText(window, font.get(), caption, 1 << 20).cx;
}

std::wstring ApplicationTitle() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A truncated path returns the full buffer size, so only a smaller length is complete.
        // Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return Wide(app::TitleFromFileName(Utf8(name)));
}

void CentreOnScreen(HWND window) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // In a work area 1920 wide, a window of 800 starts 560 from the left. One larger than the area
    // would get a negative offset, so 0 keeps its top left corner and caption in view.
    const int left = area.left + std::max(0L, (area.right - area.left - width) / 2);
    const int top = area.top + std::max(0L, (area.bottom - area.top - height) / 2);
    ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE FrameForClient(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
    // The adjusted rectangle starts at negative coordinates, so the size is the difference of its
    // edges. FALSE above means that no menu bar is counted.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void SetClientSize(HWND window, int width, int height) {
    const SIZE frame = FrameForClient(window, width, height);
    ::SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win32
