#include "appcore/SettingsFile.h"

#include <string>
#include <system_error>
#include <vector>

#include "fax/Paths.h"
#include "fax/RegularFile.h"

namespace app {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A value as the loader sees it: an inline " ;" comment cut off, trimmed.
std::string_view ValueOf(std::string_view raw) {
    for (std::size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == ';' && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            raw = raw.substr(0, i);
            break;
        }
    }
    return Trimmed(raw);
}

bool IsDialogKey(std::string_view key) {
    return key == "AccountSerial" || key == "AccountPassword" || key == "ServiceHost" ||
           key == "ServiceNamespace" || key == "FaxDestination";
}

void AppendLine(std::string& text, std::string_view line) {
    text += line;
    if (line.empty() || line.back() != '\n') {
        text += '\n';
    }
}

void AppendKeys(std::string& text, const fax::ServiceSettings& settings, bool withPassword,
                std::optional<std::string_view> maxDocumentMiB) {
    text += "AccountSerial=";
    text += settings.AccountSerial.Reveal();
    if (withPassword) {
        text += "\nAccountPassword=";
        text += settings.AccountPassword.Reveal();
    }
    text += "\nServiceHost=";
    text += settings.ServiceHost;
    text += "\nServiceNamespace=";
    text += settings.ServiceNamespace;
    text += "\nFaxDestination=";
    text += settings.FaxDestination;
    text += '\n';
    if (maxDocumentMiB && !maxDocumentMiB->empty()) {
        text += "MaxDocumentMiB=";
        text += *maxDocumentMiB;
        text += '\n';
    }
}

std::system_error FileError(int err, const std::string& what, const std::filesystem::path& file) {
    return {err, std::generic_category(), what + " \"" + fax::Utf8Of(file) + "\""};
}

// Each missing folder on the way, made owner-only; folders already there
// are left as they are.
void MakeParents(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) {
        return;
    }
    MakeParents(folder.parent_path());
    if (!std::filesystem::create_directory(folder, error) && error) {
        throw FileError(error.value(), "cannot create the folder", folder);
    }
    // A umask or the parent's inherited access may have given others more.
    if (const fax::Expected<void, int> made = fax::MakeOwnerOnly(fax::Utf8Of(folder)); !made) {
        throw FileError(made.error(), "cannot create the folder", folder);
    }
}

}  // namespace

std::optional<fax::Secret> ReadSettingsText(const std::filesystem::path& file) {
    try {
        return std::move(fax::ReadSettingsFile(file).text);
    } catch (const fax::SettingsError&) {
        return std::nullopt;
    }
}

fax::ServiceSettings ReadSettingsValues(const std::filesystem::path& file) {
    const std::optional<fax::Secret> text = ReadSettingsText(file);
    if (!text) {
        return {};
    }
    // The loader's own reading; what it would refuse is the dialog's to show.
    const fax::SettingsEntries entries = fax::ReadSettingsEntries(text->Reveal());
    const auto value = [&entries](std::string_view key) -> const fax::Secret* {
        const auto found = entries.values.find(key);
        return found == entries.values.end() ? nullptr : &found->second;
    };
    fax::ServiceSettings values;
    if (const fax::Secret* serial = value("AccountSerial")) {
        values.AccountSerial = *serial;
    }
    if (const fax::Secret* password = value("AccountPassword")) {
        values.AccountPassword = *password;
    }
    for (const auto& [key, field] : {std::pair{"ServiceHost", &values.ServiceHost},
                                     std::pair{"ServiceNamespace", &values.ServiceNamespace},
                                     std::pair{"FaxDestination", &values.FaxDestination}}) {
        if (const fax::Secret* given = value(key)) {
            *field = given->Reveal();
        }
    }
    return values;
}

bool FileHoldsPassword(const std::filesystem::path& file) {
    return !ReadSettingsValues(file).AccountPassword.empty();
}

fax::Secret SettingsIni(const fax::ServiceSettings& settings, bool withPassword,
                        std::string_view existing, std::optional<std::string_view> maxDocumentMiB) {
    std::string text;
    // Room for everything up front: a reallocation would leave a copy of the
    // password behind in the freed block.
    text.reserve(2 * existing.size() + settings.AccountSerial.size() +
                 settings.AccountPassword.size() + settings.ServiceHost.size() +
                 settings.ServiceNamespace.size() + settings.FaxDestination.size() + 512);
    if (Trimmed(existing).empty()) {
        text += "; Written by the fax client's settings dialog.";
        if (!withPassword) {
            text += " The password is kept in the desktop keyring.";
        }
        text += "\n[";
        text += fax::kSettingsSection;
        text += "]\n";
        AppendKeys(text, settings, withPassword, maxDocumentMiB);
        return fax::Secret(std::move(text));
    }
    bool inSection = false, keysWritten = false, limitKept = false, dropping = false;
    std::size_t at = 0;
    while (at < existing.size()) {
        std::size_t end = existing.find('\n', at);
        end = end == std::string_view::npos ? existing.size() : end + 1;
        const std::string_view line = existing.substr(at, end - at);
        at = end;
        std::string_view bare = Trimmed(line);
        if (bare.starts_with("\xEF\xBB\xBF")) {  // a byte order mark, as inih skips it
            bare = Trimmed(bare.substr(3));
        }
        const bool continuation = !bare.empty() && (line[0] == ' ' || line[0] == '\t');
        if (dropping && continuation) {
            continue;  // the rest of a value given over several lines
        }
        dropping = false;
        if (bare.starts_with('[')) {
            const std::size_t close = bare.find(']');
            inSection = close != std::string_view::npos &&
                        Trimmed(bare.substr(1, close - 1)) == fax::kSettingsSection;
            AppendLine(text, line);
            if (inSection && !keysWritten) {
                AppendKeys(text, settings, withPassword, maxDocumentMiB);
                keysWritten = true;
            }
            continue;
        }
        if (!inSection || bare.empty() || bare.starts_with(';') || bare.starts_with('#')) {
            AppendLine(text, line);
            continue;
        }
        const std::size_t separator = bare.find_first_of("=:");
        const std::string_view key =
            separator == std::string_view::npos ? bare : Trimmed(bare.substr(0, separator));
        if (separator != std::string_view::npos &&
            (IsDialogKey(key) || (maxDocumentMiB && key == "MaxDocumentMiB"))) {
            dropping = true;  // the dialog's value is written under the header
            continue;
        }
        if (separator != std::string_view::npos && key == "MaxDocumentMiB" && !limitKept &&
            fax::CheckMaxDocumentMiB(ValueOf(bare.substr(separator + 1)))) {
            limitKept = true;
            AppendLine(text, line);
            continue;
        }
        text += "; ";
        AppendLine(text, line);
    }
    if (!keysWritten) {
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += '[';
        text += fax::kSettingsSection;
        text += "]\n";
        AppendKeys(text, settings, withPassword, maxDocumentMiB);
    }
    return fax::Secret(std::move(text));
}

fax::SettingsCheck CheckPasswordForFile(std::string_view password) {
    const auto fails = [](std::string what) {
        return fax::Unexpected(fax::SettingsProblem{"AccountPassword", std::move(what),
                                                    "keep it in the desktop keyring instead",
                                                    std::nullopt});
    };
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (password.size() > kLongestPasswordInFile) {
        return fails("AccountPassword is longer than " + std::to_string(kLongestPasswordInFile) +
                     " bytes, the most its settings line holds");
    }
    if (password.find_first_of("\r\n") != std::string_view::npos) {
        return fails("AccountPassword cannot hold a line break in the settings file");
    }
    if (!password.empty() && (blank(password.front()) || blank(password.back()))) {
        return fails("AccountPassword cannot start or end with a blank in the settings file");
    }
    for (std::size_t i = 1; i < password.size(); ++i) {
        if (password[i] == ';' && blank(password[i - 1])) {
            return fails(
                "AccountPassword cannot hold a blank followed by \";\" in the settings file");
        }
    }
    return {};
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view text) {
    MakeParents(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
    if (const fax::Expected<void, int> written =
            fax::ReplaceFileAtomically(fax::Utf8Of(file), text, true);
        !written) {
        throw FileError(written.error(), "cannot write the settings file", file);
    }
}

void MakeFilePrivate(const std::filesystem::path& file) {
    if (const fax::Expected<void, int> made = fax::MakeOwnerOnly(fax::Utf8Of(file)); !made) {
        throw FileError(made.error(), "cannot change the permissions of", file);
    }
}

}  // namespace app
