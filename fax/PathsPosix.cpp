/*
 * Works out the default file locations from environment variables, with the user's home folder as
 * the last resort. The three public path functions differ only in the names they pass to one
 * shared lookup. Nothing is created or checked on disk, and the environment is read afresh on each
 * call.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "fax/Paths.h"
#include "fax/ServiceSettings.h"

namespace fax {

std::string_view SettingsLineEnd() noexcept {
    return "\n";
}

namespace {

std::filesystem::path HomeFolder() {
    // An empty HOME counts as unset, so the user database is asked instead.
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        return env;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        return entry->pw_dir;
    }
    // With no home known, the caller's result becomes relative, such as
    // .config/faxclient/settings.ini under the working folder.
    return {};
}

// $chosen when set, else $xdg/faxclient/name when that is absolute, else
// ~/fallback/faxclient/name: the XDG base directory rule.
std::filesystem::path XdgFile(const char* chosen, const char* xdg, const char* fallback,
                              const char* name) {
    if (const char* path = std::getenv(chosen); path != nullptr && *path != '\0') {
        return path;
    }
    const std::filesystem::path tail = std::filesystem::path("faxclient") / name;
    // A relative base is passed over, so the result does not hang on the working folder.
    if (const char* base = std::getenv(xdg); base != nullptr && *base == '/') {
        return std::filesystem::path(base) / tail;
    }
    return HomeFolder() / fallback / tail;
}

}  // namespace

std::filesystem::path DefaultJournalPath() {
    return XdgFile("FAX_JOURNAL", "XDG_STATE_HOME", ".local/state", "journal.sqlite3");
}

std::filesystem::path DefaultPhoneBookPath() {
    return XdgFile("FAX_PHONEBOOK", "XDG_DATA_HOME", ".local/share", "phonebook.sqlite3");
}

std::filesystem::path DefaultSettingsPath() {
    return XdgFile("FAX_SETTINGS", "XDG_CONFIG_HOME", ".config", "settings.ini");
}

}  // namespace fax
