#include "fax/ServiceSettings.h"

#include <fcntl.h>
#include <ini.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "fax/SecureWipe.h"
#include "fax/UniqueFd.h"

namespace fax {
namespace {

constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

constexpr std::array<std::string_view, 5> kKeys = {
    "AccountSerial", "AccountPassword", "ServiceHost", "ServiceNamespace", "FaxDestination"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Quoted(std::string_view value) {
    std::string out = "\"";
    out += value;
    out += '"';
    return out;
}

// What inih hands us, before checking. The password is wiped on the way out.
struct RawSettings {
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> problems;
    ~RawSettings() {
        for (auto& [key, value] : values) {
            SecureWipe(value);
        }
    }
};

int OnIniValue(void* user, const char* section, const char* name, const char* value) {
    auto& raw = *static_cast<RawSettings*>(user);
    if (section != kSettingsSection) {
        return 1;  // other sections belong to other programs sharing the file
    }
    const std::string_view key = name;
    bool known = false;
    for (const std::string_view k : kKeys) {
        known = known || k == key;
    }
    if (!known) {
        raw.problems.push_back("unknown key " + std::string(key) +
                               " (the keys are AccountSerial, "
                               "AccountPassword, ServiceHost, ServiceNamespace, FaxDestination)");
    } else if (raw.values.contains(key)) {
        raw.problems.push_back(std::string(key) + " is given more than once");
    } else {
        raw.values.emplace(std::string(key), value);
    }
    return 1;
}

std::string ProblemsMessage(std::string_view origin, const std::vector<std::string>& problems) {
    std::string message = "Settings file " + Quoted(origin) + " cannot be used:";
    for (const std::string& problem : problems) {
        message += "\n  - " + problem;
    }
    message += "\nEach key goes on its own line as Key=value under the section [";
    message += kSettingsSection;
    message += "].";
    return message;
}

}  // namespace

ServiceSettings::ServiceSettings(ServiceSettings&& other) noexcept
    : ServiceHost(std::move(other.ServiceHost)),
      ServiceNamespace(std::move(other.ServiceNamespace)),
      FaxDestination(std::move(other.FaxDestination)) {
    // Swapping hands over the buffers whole; other.Clear() then wipes any
    // bytes a short string left in other's own storage.
    AccountSerial.swap(other.AccountSerial);
    AccountPassword.swap(other.AccountPassword);
    other.Clear();
}

ServiceSettings& ServiceSettings::operator=(const ServiceSettings& other) {
    if (this != &other) {
        Clear();
        AccountSerial = other.AccountSerial;
        AccountPassword = other.AccountPassword;
        ServiceHost = other.ServiceHost;
        ServiceNamespace = other.ServiceNamespace;
        FaxDestination = other.FaxDestination;
    }
    return *this;
}

ServiceSettings& ServiceSettings::operator=(ServiceSettings&& other) noexcept {
    if (this != &other) {
        Clear();
        // Swapping hands over the buffers whole; other.Clear() then wipes
        // what this object held before, now in other.
        AccountSerial.swap(other.AccountSerial);
        AccountPassword.swap(other.AccountPassword);
        ServiceHost = std::move(other.ServiceHost);
        ServiceNamespace = std::move(other.ServiceNamespace);
        FaxDestination = std::move(other.FaxDestination);
        other.Clear();
    }
    return *this;
}

ServiceSettings::~ServiceSettings() {
    Clear();
}

void ServiceSettings::Clear() noexcept {
    SecureWipe(AccountSerial);
    SecureWipe(AccountPassword);
    ServiceHost.clear();
    ServiceNamespace.clear();
    FaxDestination.clear();
}

std::string CheckAccountSerial(std::string_view value) {
    // Three letters, three letters, three digits, five digits, joined by "-".
    static constexpr std::string_view kShape = "AAA-AAA-999-99999";
    bool ok = value.size() == kShape.size();
    for (std::size_t i = 0; ok && i < value.size(); ++i) {
        const char want = kShape[i];
        ok = want == '-' ? value[i] == '-' : want == 'A' ? IsLetter(value[i]) : IsDigit(value[i]);
    }
    return ok ? std::string()
              : "AccountSerial must look like ABC-DEF-123-12345 (three letters, three letters, "
                "three digits, five digits)";
}

std::string CheckServiceHost(std::string_view value) {
    static const std::string kWhy =
        "ServiceHost must be a bare host name or IP address such as gateway.example.com or "
        "192.0.2.10 (no http://, port, path, user or spaces)";
    if (value.size() > 2 && value.front() == '[' && value.back() == ']') {
        std::array<unsigned char, 16> address{};
        const std::string inner(value.substr(1, value.size() - 2));
        return inet_pton(AF_INET6, inner.c_str(), address.data()) == 1 ? std::string() : kWhy;
    }
    if (value.empty() || value.size() > 253) {
        return kWhy;
    }
    std::size_t labelStart = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == '.') {
            const std::string_view label = value.substr(labelStart, i - labelStart);
            if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
                return kWhy;
            }
            labelStart = i + 1;
        } else if (!IsLetter(value[i]) && !IsDigit(value[i]) && value[i] != '-') {
            return kWhy;
        }
    }
    return {};
}

std::string CheckServiceNamespace(std::string_view value) {
    if (value.empty() || value.back() != '/') {
        return "ServiceNamespace must be the service's XML namespace URI ending in \"/\"";
    }
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '"' || c == '<' || c == '>') {
            return "ServiceNamespace must not hold spaces, control characters, quotes or < >";
        }
    }
    return {};
}

std::string CheckFaxDestination(std::string_view value) {
    bool ok = !value.empty() && value.size() <= 32;
    for (const char c : value) {
        ok = ok && IsDigit(c);
    }
    return ok ? std::string() : "FaxDestination must be the fax number in digits only";
}

ServiceSettings ParseServiceSettings(std::string_view iniText, std::string_view origin) {
    RawSettings raw;
    std::string text(iniText);  // inih needs a terminating zero
    const int line = ini_parse_string(text.c_str(), &OnIniValue, &raw);
    SecureWipe(text);
    if (line > 0) {
        raw.problems.push_back("line " + std::to_string(line) + " is not of the form Key=value");
    } else if (line < 0) {
        throw std::bad_alloc();
    }

    ServiceSettings settings;
    auto take = [&](std::string_view key, std::string& field, auto check) {
        const auto it = raw.values.find(key);
        if (it == raw.values.end() || it->second.empty()) {
            raw.problems.push_back(std::string(key) + " is missing");
            return;
        }
        if (std::string why = check(it->second); !why.empty()) {
            // The password is never echoed; the other values help the user spot the slip.
            raw.problems.push_back(key == "AccountPassword" ? why
                                                            : why + ", not " + Quoted(it->second));
            return;
        }
        field = it->second;
    };
    const auto any = [](std::string_view) { return std::string(); };
    take("AccountSerial", settings.AccountSerial, CheckAccountSerial);
    take("AccountPassword", settings.AccountPassword, any);
    take("ServiceHost", settings.ServiceHost, CheckServiceHost);
    take("ServiceNamespace", settings.ServiceNamespace, CheckServiceNamespace);
    take("FaxDestination", settings.FaxDestination, CheckFaxDestination);
    if (!raw.problems.empty()) {
        throw SettingsError(ProblemsMessage(origin, raw.problems));
    }
    return settings;
}

ServiceSettings LoadServiceSettings(const std::filesystem::path& file) {
    const std::string name = file.string();
    const UniqueFd owner(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int fd = owner.Get();
    if (!owner) {
        const int err = errno;
        throw SettingsError("Cannot read settings file " + Quoted(name) + ": " +
                            std::strerror(err) +
                            ". Create it (permissions 0600) with the section [ServiceSettings] and "
                            "the keys AccountSerial, AccountPassword, ServiceHost, "
                            "ServiceNamespace and FaxDestination, or name another file in "
                            "FAX_SETTINGS.");
    }

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw SettingsError("Settings file " + Quoted(name) + " is not a regular file.");
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw SettingsError("Settings file " + Quoted(name) +
                            " holds a password but group or others may access it; its "
                            "permissions should be u=rw (0600) or less. Fix it with: chmod 600 " +
                            Quoted(name));
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxSettingsFileBytes) {
        throw SettingsError("Settings file " + Quoted(name) + " is larger than 64 KiB; it is " +
                            "not a settings file.");
    }

    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            const int err = got < 0 ? errno : 0;
            SecureWipe(text);
            throw SettingsError("Cannot read settings file " + Quoted(name) + ": " +
                                (err != 0 ? std::strerror(err) : "it shrank while being read"));
        }
        done += static_cast<std::size_t>(got);
    }
    try {
        ServiceSettings settings = ParseServiceSettings(text, name);
        SecureWipe(text);
        return settings;
    } catch (...) {
        SecureWipe(text);
        throw;
    }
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
