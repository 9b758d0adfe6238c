/*
 * Works out the default file locations from the wide environment and judges which paths are shown
 * as typed. Settings and phone book share one lookup in the roaming folder, while the journal has
 * its own in the local folder. An empty variable counts as unset throughout.
 */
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
    // The size test comes first so that text[1] exists. A path like C:name has a drive but no
    // root, so it is not absolute.
    return (text.size() >= 2 && separator(text[0]) && separator(text[1])) ||
           PathFromUtf8(text).is_absolute();
}

namespace {

// A file in the user's roaming folder, unless the variable `chosen` names one.
// The wide environment: a folder named in any script comes through whole.
std::filesystem::path RoamingFile(const wchar_t* chosen, const wchar_t* name) {
    if (const wchar_t* path = ::_wgetenv(chosen); path != nullptr && *path != L'\0') {
        return path;
    }
    std::filesystem::path appData;
    if (const wchar_t* roaming = ::_wgetenv(L"APPDATA"); roaming != nullptr && *roaming != L'\0') {
        appData = roaming;
    }
    // Without APPDATA the folder is empty and the result is relative: faxclient\settings.ini.
    return appData / L"faxclient" / name;
}

}  // namespace

std::filesystem::path DefaultSettingsPath() {
    return RoamingFile(L"FAX_SETTINGS", L"settings.ini");
}

std::filesystem::path DefaultPhoneBookPath() {
    return RoamingFile(L"FAX_PHONEBOOK", L"phonebook.sqlite3");
}

std::filesystem::path DefaultJournalPath() {
    if (const wchar_t* chosen = ::_wgetenv(L"FAX_JOURNAL"); chosen != nullptr && *chosen != L'\0') {
        return chosen;
    }
    // LOCALAPPDATA stays on this machine, so the journal does not roam with the user as the phone
    // book does.
    std::filesystem::path local;
    if (const wchar_t* env = ::_wgetenv(L"LOCALAPPDATA"); env != nullptr && *env != L'\0') {
        local = env;
    }
    return local / L"faxclient" / L"journal.sqlite3";
}

}  // namespace fax
