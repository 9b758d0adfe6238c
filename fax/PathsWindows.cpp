#include <windows.h>

#include <cstdlib>

#include "fax/Paths.h"
#include "fax/ServiceSettings.h"

namespace fax {

std::string_view SettingsLineEnd() noexcept {
    return "\r\n";
}

bool NamedAsTyped(std::string_view text) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    return (text.size() >= 2 && separator(text[0]) && separator(text[1])) ||
           PathFromUtf8(text).is_absolute();
}

std::filesystem::path DefaultSettingsPath() {
    // The wide environment: a folder named in any script comes through whole.
    if (const wchar_t* chosen = ::_wgetenv(L"FAX_SETTINGS");
        chosen != nullptr && *chosen != L'\0') {
        return chosen;
    }
    std::filesystem::path appData;
    if (const wchar_t* roaming = ::_wgetenv(L"APPDATA"); roaming != nullptr && *roaming != L'\0') {
        appData = roaming;
    }
    return appData / L"faxclient" / L"settings.ini";
}

std::filesystem::path DefaultJournalPath() {
    if (const wchar_t* chosen = ::_wgetenv(L"FAX_JOURNAL"); chosen != nullptr && *chosen != L'\0') {
        return chosen;
    }
    std::filesystem::path local;
    if (const wchar_t* env = ::_wgetenv(L"LOCALAPPDATA"); env != nullptr && *env != L'\0') {
        local = env;
    }
    return local / L"faxclient" / L"journal.sqlite3";
}

}  // namespace fax
