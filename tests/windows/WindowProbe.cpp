// Prints, for the window tests under Wine, what X cannot tell: each visible
// top-level window's caption, class and outer rectangle (GetWindowRect),
// and each of its controls' class, id, text (WM_GETTEXT), rectangle and
// state (for a list view also its rows and its first chosen row, -1 for
// none), and which control has the focus. UTF-8, one line each:
//   window<TAB>CAPTION<TAB>CLASS<TAB>LEFT,TOP,WIDTHxHEIGHT
//   control<TAB>CLASS<TAB>ID<TAB>TEXT<TAB>LEFT,TOP,WIDTHxHEIGHT<TAB>visible|hidden<TAB>enabled|disabled<TAB>ROWS|-<TAB>CHOSEN|-
//   focus<TAB>ID
// Line breaks inside texts are written as \n.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "fax/WindowsText.h"

namespace {

std::string TextOf(HWND window) {
    const int length = static_cast<int>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    std::string utf8;
    for (const char c : fax::Utf8FromWide(text)) {
        if (c == '\n') {
            utf8 += "\\n";
        } else if (c != '\r') {
            utf8 += c;
        }
    }
    return utf8;
}

std::string ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return fax::Utf8FromWide(name);
}

std::string RectOf(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

// A list view's rows and its first chosen row (-1: none); "-" for others.
std::string ListOf(HWND control) {
    if (ClassOf(control) != "SysListView32") {
        return "-\t-";
    }
    const LRESULT rows = ::SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
    const LRESULT chosen =
        ::SendMessageW(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return std::to_string(rows) + "\t" + std::to_string(chosen);
}

BOOL CALLBACK Control(HWND control, LPARAM) {
    std::printf("control\t%s\t%d\t%s\t%s\t%s\t%s\t%s\n", ClassOf(control).c_str(),
                ::GetDlgCtrlID(control), TextOf(control).c_str(), RectOf(control).c_str(),
                ::IsWindowVisible(control) ? "visible" : "hidden",
                ::IsWindowEnabled(control) ? "enabled" : "disabled", ListOf(control).c_str());
    return TRUE;
}

BOOL CALLBACK TopLevel(HWND window, LPARAM) {
    if (!::IsWindowVisible(window) || ::GetWindowTextLengthW(window) == 0) {
        return TRUE;
    }
    std::printf("window\t%s\t%s\t%s\n", TextOf(window).c_str(), ClassOf(window).c_str(),
                RectOf(window).c_str());
    ::EnumChildWindows(window, &Control, 0);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &thread) &&
        thread.hwndFocus != nullptr && ::IsChild(window, thread.hwndFocus)) {
        std::printf("focus\t%d\n", ::GetDlgCtrlID(thread.hwndFocus));
    }
    return TRUE;
}

}  // namespace

int main() {
    ::EnumWindows(&TopLevel, 0);
    return 0;
}
