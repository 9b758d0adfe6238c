#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "fax/Paths.h"
#include "fax/ServiceSettings.h"

namespace fax {

std::string_view SettingsLineEnd() noexcept {
    return "\n";
}

bool NamedAsTyped(std::string_view text) {
    return PathFromUtf8(text).is_absolute();
}

namespace {

std::filesystem::path HomeFolder() {
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        return env;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path DefaultJournalPath() {
    if (const char* chosen = std::getenv("FAX_JOURNAL"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const std::filesystem::path tail = std::filesystem::path("faxclient") / "journal.sqlite3";
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / tail;
    }
    return HomeFolder() / ".local" / "state" / tail;
}

std::filesystem::path DefaultSettingsPath() {
    if (const char* chosen = std::getenv("FAX_SETTINGS"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const std::filesystem::path tail = std::filesystem::path("faxclient") / "settings.ini";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / tail;
    }
    return HomeFolder() / ".config" / tail;
}

}  // namespace fax
