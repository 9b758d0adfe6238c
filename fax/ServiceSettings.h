#pragma once
// The account and service values the send path needs, and where they come from.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fax {

/// The five values the program holds nowhere else. The password is wiped from
/// memory when the object is destroyed or Clear()ed.
struct ServiceSettings {
    std::string AccountSerial;     ///< "ABC-DEF-123-12345", sent as field sn
    std::string AccountPassword;   ///< never sent, only inside the digest
    std::string ServiceHost;       ///< bare host name or IP address
    std::string ServiceNamespace;  ///< XML namespace URI ending in "/"
    std::string FaxDestination;    ///< digits only, sent as field mobile

    ServiceSettings() = default;
    ServiceSettings(const ServiceSettings&) = default;
    /// Assignment wipes the old credentials before they are replaced.
    ServiceSettings& operator=(const ServiceSettings& other);
    /// Moving wipes the source: a short string moves by copy and would
    /// otherwise leave its bytes behind in the source.
    ServiceSettings(ServiceSettings&& other) noexcept;
    ServiceSettings& operator=(ServiceSettings&& other) noexcept;
    ~ServiceSettings();

    /// Wipes the serial and the password and empties every field.
    void Clear() noexcept;
};

/// A settings file that is missing, unreadable, too open or holds bad values.
/// The message names the file, each offending key and how to fix it; it never
/// holds the password.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The section that holds the five keys.
inline constexpr std::string_view kSettingsSection = "ServiceSettings";

/// $FAX_SETTINGS if set and non-empty, else $XDG_CONFIG_HOME/faxclient/settings.ini,
/// else ~/.config/faxclient/settings.ini.
std::filesystem::path DefaultSettingsPath();

/// Reads and checks the INI file. Refuses a file that group or others may
/// access. Throws SettingsError listing every problem at once.
ServiceSettings LoadServiceSettings(const std::filesystem::path& file);

/// Parses and checks INI text; `origin` names its source in error messages.
ServiceSettings ParseServiceSettings(std::string_view iniText, std::string_view origin);

/// Checks the fields a value from elsewhere (a command line) would replace.
/// Each returns an empty string when the value is fine, else why not.
std::string CheckFaxDestination(std::string_view value);
std::string CheckAccountSerial(std::string_view value);
std::string CheckServiceHost(std::string_view value);
std::string CheckServiceNamespace(std::string_view value);

}  // namespace fax
