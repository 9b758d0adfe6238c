#pragma once
// The account and service values the send path needs, and where they come from.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fax/Expected.h"
#include "fax/Secret.h"

namespace fax {

/// One mebibyte: the unit of MaxDocumentMiB.
inline constexpr std::uint64_t kMiB = 1024 * 1024;

/// Largest document read unless the settings say otherwise (256 MiB): far
/// beyond any fax, small enough that reading it whole cannot hurt a desktop.
inline constexpr std::uint64_t kDefaultMaxDocumentBytes = 256 * kMiB;
/// The most MaxDocumentMiB may say (64 GiB).
inline constexpr std::uint64_t kMaxDocumentMiBLimit = 65536;

/// How many hours back the same document to the same number counts as a
/// duplicate unless the settings say otherwise.
inline constexpr int kDefaultDuplicateWindowHours = 24;
/// The most DuplicateWindowHours may say (a year).
inline constexpr int kMaxDuplicateWindowHours = 8760;

/// The five values the program holds nowhere else, and two optional ones. The serial and the
/// password are Secrets: every copy, move and destruction wipes what it gives
/// up, so the struct needs no hand-written copy or move.
struct ServiceSettings {
    Secret AccountSerial;          ///< "ABC-DEF-123-12345", sent as field sn
    Secret AccountPassword;        ///< never sent, only inside the digest
    std::string ServiceHost;       ///< bare host name or IP address
    std::string ServiceNamespace;  ///< XML namespace URI ending in "/"
    std::string FaxDestination;    ///< digits only, sent as field mobile
    /// Largest document sent: optional key MaxDocumentMiB (1 to 65536).
    std::uint64_t MaxDocumentBytes = kDefaultMaxDocumentBytes;
    /// The duplicate guard's window: optional key DuplicateWindowHours
    /// (0 to 8760; 0 turns the guard off).
    int DuplicateWindowHours = kDefaultDuplicateWindowHours;

    /// Wipes the serial and the password and puts every member back to its default.
    void Clear() noexcept;
};

/// What kind of thing is wrong, so a front end can word it in its own
/// language from the kind and the key.
enum class SettingsProblemKind {
    Other,           ///< only `what` says (problems made outside the loader)
    Missing,         ///< the key is absent or its value empty
    BadValue,        ///< the value breaks the key's rule
    UnknownKey,      ///< a key the program does not know
    Repeated,        ///< the key is given more than once
    NotKeyValue,     ///< a line that is not Key=value
    FileUnreadable,  ///< the file is missing or cannot be read
    FileNotRegular,  ///< the path names a directory, device or the like
    FileTooOpen,     ///< group or others may access the file
    FileTooLarge,    ///< the file is too large to be a settings file
    FileNotOwned,    ///< the file belongs to another user
    HoldsNul,        ///< the text holds a NUL byte
};

/// One thing wrong with a settings file or a value.
struct SettingsProblem {
    /// The key it concerns ("AccountSerial", or an unknown key's name); empty
    /// for a line that is not Key=value and for the file itself.
    std::string key;
    /// What is wrong, as the user reads it: "AccountSerial is missing".
    std::string what;
    /// How to put it right, where `what` does not say; may be empty.
    std::string fix;
    /// The value found, to help spot the slip; never the password's.
    std::optional<std::string> given;
    SettingsProblemKind kind = SettingsProblemKind::Other;
};

/// The problem as one phrase without a full stop: what, then " (fix)" and
/// ", not \"given\"" where present.
std::string FormatSettingsProblem(const SettingsProblem& problem);

/// A settings file that is missing, unreadable, too open or holds bad values:
/// the file and every problem found at once. what() is FormatSettingsError's
/// list; it never holds the password.
class SettingsError : public std::runtime_error {
  public:
    /// Problems in the file's content, listed together.
    SettingsError(std::string file, std::vector<SettingsProblem> problems);
    /// The file itself cannot be used (missing, unreadable, too open, too
    /// large): one problem without a key.
    static SettingsError AboutFile(std::string file, SettingsProblem problem);

    const std::string& File() const noexcept { return file_; }
    const std::vector<SettingsProblem>& Problems() const noexcept { return problems_; }
    /// True when the file itself is the problem, not what it holds.
    bool AboutTheFile() const noexcept { return aboutFile_; }
    /// The first problem with `key`, or nullptr when that key is fine.
    const SettingsProblem* ProblemWith(std::string_view key) const noexcept;

  private:
    SettingsError(std::string file, std::vector<SettingsProblem> problems, bool aboutFile);

    std::string file_;
    std::vector<SettingsProblem> problems_;
    bool aboutFile_ = false;
};

/// How a message is laid out: a window shows lines, a terminal tool one line.
enum class MessageLayout { Lines, OneLine };

/// The text the user sees. Lines: "Settings file "F" cannot be used:", one
/// "  - problem" line each, and a line on the file's form. OneLine: the same
/// with the problems joined by "; " and sentences by ". ". A problem with the
/// file itself is its what and fix as sentences, the same in both layouts.
std::string FormatSettingsError(const SettingsError& error,
                                MessageLayout layout = MessageLayout::Lines);

/// The section that holds the five keys.
inline constexpr std::string_view kSettingsSection = "ServiceSettings";

/// $FAX_SETTINGS if set and non-empty, else $XDG_CONFIG_HOME/faxclient/settings.ini,
/// else ~/.config/faxclient/settings.ini.
std::filesystem::path DefaultSettingsPath();

/// How a settings file this system writes ends its lines: "\r\n" on
/// Windows, "\n" elsewhere. The reader takes either.
std::string_view SettingsLineEnd() noexcept;

/// Whether the file must hold the password.
enum class PasswordIn {
    File,             ///< AccountPassword is required
    FileOrElsewhere,  ///< a file without it (kept in a keyring) loads with an empty password
};

/// The largest settings file read (64 KiB): far beyond any real one.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

/// A settings file as the one reader gives it to the loader and to the
/// settings dialog, with what the loader checks of the file itself.
struct SettingsFileText {
    Secret text;                ///< the whole file, which holds no NUL byte
    std::string realFile;       ///< the file itself, any symbolic link followed
    bool openToOthers = false;  ///< group or others have some access to it
    bool ownedByUser = true;    ///< it belongs to the user running the program
};

/// Reads a settings file: a regular file (a symbolic link to one is
/// followed) of at most kMaxSettingsFileBytes without a NUL byte. Throws
/// SettingsError about the file otherwise; leaves permissions and owner to
/// the caller (the dialog shows a file the loader refuses).
SettingsFileText ReadSettingsFile(const std::filesystem::path& file);

/// The [ServiceSettings] keys of INI text as written, unchecked; the first of
/// a repeated key is kept. `problems` holds what the loader refuses besides
/// the values: unknown and repeated keys, a line that is not Key=value, and
/// a NUL byte (no key is read then, as the text would be cut there).
struct SettingsEntries {
    std::map<std::string, Secret, std::less<>> values;
    std::vector<SettingsProblem> problems;
};
SettingsEntries ReadSettingsEntries(std::string_view iniText);

/// Reads and checks the INI file. Refuses a file that group or others may
/// access or that belongs to another user. Throws SettingsError listing
/// every problem at once.
ServiceSettings LoadServiceSettings(const std::filesystem::path& file,
                                    PasswordIn password = PasswordIn::File);

/// Parses and checks INI text; `origin` names its source in error messages.
ServiceSettings ParseServiceSettings(std::string_view iniText, std::string_view origin,
                                     PasswordIn password = PasswordIn::File);

/// Nothing, or why a value cannot be used.
using SettingsCheck = Expected<void, SettingsProblem>;

/// Check the values a file or a value from elsewhere (a command line) gives.
/// Each problem names its key and leaves `given` empty.
SettingsCheck CheckFaxDestination(std::string_view value);
SettingsCheck CheckAccountSerial(std::string_view value);
SettingsCheck CheckServiceHost(std::string_view value);
SettingsCheck CheckServiceNamespace(std::string_view value);
SettingsCheck CheckMaxDocumentMiB(std::string_view value);
SettingsCheck CheckDuplicateWindowHours(std::string_view value);

/// One key of the [ServiceSettings] section, described once: the loader,
/// the file writer and the settings dialog all go through this.
struct SettingsField {
    std::string_view key;
    /// Absent or empty is fine: the member keeps its default.
    bool optional = false;
    /// Never echoed in a problem, never written where others may read it; a
    /// file may leave it out when it is kept elsewhere (PasswordIn).
    bool secret = false;
    /// The value's rule; nullptr takes any value.
    SettingsCheck (*check)(std::string_view value) = nullptr;
    /// Puts a value that passed `check` into its member.
    void (*assign)(ServiceSettings& settings, const Secret& value) = nullptr;
    /// The member as the file holds it; empty for an optional member at its
    /// default.
    Secret (*value)(const ServiceSettings& settings) = nullptr;
};

/// Every key, in the order a file lists them.
std::span<const SettingsField> SettingsFields() noexcept;

/// The field of `key`, or nullptr for a key the program does not know.
const SettingsField* FindSettingsField(std::string_view key);

}  // namespace fax
