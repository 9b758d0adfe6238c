#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "fax/ServiceSettings.h"

namespace fax {

std::string_view SettingsLineEnd() noexcept {
    return "\n";
}

std::filesystem::path DefaultSettingsPath() {
    if (const char* chosen = std::getenv("FAX_SETTINGS"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const std::filesystem::path tail = std::filesystem::path("faxclient") / "settings.ini";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / tail;
    }
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        home = entry->pw_dir;
    }
    return home / ".config" / tail;
}

}  // namespace fax
