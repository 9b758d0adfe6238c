#pragma once
// The message box and the error box: captioned with the application's title,
// the text exactly as given, one OK button. Made here rather than with
// MessageBoxW, which sizes itself by the text only and cuts a caption wider
// than a short text.

#include <windows.h>

#include <string>

namespace win32 {

/// Shows `text` modally over `owner` (or alone), centred on the screen; with
/// `error`, beside the system's error icon. Returns when OK, Enter, Escape or
/// the close button ends it.
void ShowBox(HWND owner, const std::wstring& caption, const std::wstring& text, bool error);

}  // namespace win32
