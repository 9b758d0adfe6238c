#pragma once
// UTF-8 and the UTF-16 of the Windows API, for the Windows backends only.

#include <string>
#include <string_view>

namespace fax {

/// The UTF-16 form of UTF-8 text (invalid bytes become U+FFFD).
std::wstring WideFromUtf8(std::string_view text);

/// The UTF-8 form of UTF-16 text.
std::string Utf8FromWide(std::wstring_view text);

/// errno for a Windows error code, for messages that read alike on every
/// system; EIO where none fits.
int ErrnoOfWindowsError(unsigned long error) noexcept;

}  // namespace fax
