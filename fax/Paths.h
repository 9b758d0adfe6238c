#pragma once
// Paths and host names as the program handles them on every system: UTF-8
// text inside, the system's own form only at the call. The default settings
// path lives in the backends (PathsPosix.cpp, PathsWindows.cpp).

#include <filesystem>
#include <string>
#include <string_view>

namespace fax {

/// The path named by UTF-8 text (on Windows the ANSI code page is not used).
inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

/// The path as UTF-8 text.
inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

/// Where the transmission journal lives unless a command line names another:
/// $FAX_JOURNAL, else $XDG_STATE_HOME/faxclient/journal.sqlite3, else
/// ~/.local/state/faxclient/journal.sqlite3; on Windows $FAX_JOURNAL, else
/// %LOCALAPPDATA%\faxclient\journal.sqlite3.
std::filesystem::path DefaultJournalPath();

/// Where the phone book lives unless a command line names another:
/// $FAX_PHONEBOOK, else $XDG_DATA_HOME/faxclient/phonebook.sqlite3, else
/// ~/.local/share/faxclient/phonebook.sqlite3; on Windows $FAX_PHONEBOOK,
/// else %APPDATA%\faxclient\phonebook.sqlite3 (it roams with the user).
std::filesystem::path DefaultPhoneBookPath();

/// Whether a message names the path at `text` as typed rather than made
/// absolute: an absolute path, and on Windows too any path that starts with
/// two separators (a share, a device's \\.\ or a \\?\ path), which making
/// absolute would turn into another (Z:\PhysicalDrive0).
bool NamedAsTyped(std::string_view text);

/// Whether `text` is an IPv6 address in its textual forms (RFC 4291 2.2:
/// hex groups, one "::", a dotted IPv4 tail), without a zone or brackets.
bool IsIpv6Literal(std::string_view text) noexcept;

}  // namespace fax
