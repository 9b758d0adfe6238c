#include "appcore/SettingsFile.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "fax/SettingsLines.h"
#include "keyring/PasswordStore.h"

namespace app {
namespace {

// The value `changed` gives `key`, if it names it.
const std::string_view* ChangedValue(const OptionalValues& changed, std::string_view key) {
    for (const auto& [name, value] : changed) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

// The existing file's line ending, so a rewrite keeps its style; the
// system's for a new file.
std::string_view LineEndOf(const std::vector<fax::SettingsLine>& lines) {
    return lines.empty() || lines.front().end.empty() ? fax::SettingsLineEnd() : lines.front().end;
}

// A line as it was, with its own line end or, on a last line without one, the file's.
void AppendLine(std::string& text, const fax::SettingsLine& line, std::string_view eol) {
    text += line.text;
    text += line.end.empty() ? eol : line.end;
}

void AppendKeys(std::string& text, const fax::ServiceSettings& settings, bool withPassword,
                const OptionalValues& changed, std::string_view eol) {
    for (const fax::SettingsField& field : fax::SettingsFields()) {
        if (field.optional || (field.secret && !withPassword)) {
            continue;
        }
        text += field.key;
        text += '=';
        text += field.value(settings).Reveal();
        text += eol;
    }
    for (const fax::SettingsField& field : fax::SettingsFields()) {
        const std::string_view* value = ChangedValue(changed, field.key);
        if (field.optional && value != nullptr && !value->empty()) {
            text += field.key;
            text += '=';
            text += *value;
            text += eol;
        }
    }
}

// The section's header with the keys under it.
void AppendSection(std::string& text, const fax::ServiceSettings& settings, bool withPassword,
                   const OptionalValues& changed, std::string_view eol) {
    text += '[';
    text += fax::kSettingsSection;
    text += ']';
    text += eol;
    AppendKeys(text, settings, withPassword, changed, eol);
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
    // A value that breaks its rule is shown as typed, but an optional one is
    // taken only when valid: its member holds nothing else, and the default
    // is what is in force then.
    const fax::SettingsEntries entries = fax::ReadSettingsEntries(text->Reveal());
    fax::ServiceSettings values;
    for (const fax::SettingsField& field : fax::SettingsFields()) {
        const auto found = entries.values.find(field.key);
        if (found == entries.values.end() ||
            (field.optional && (found->second.empty() || !field.check(found->second.Reveal())))) {
            continue;
        }
        field.assign(values, found->second);
    }
    return values;
}

bool FileHoldsPassword(const std::filesystem::path& file) {
    return !ReadSettingsValues(file).AccountPassword.empty();
}

fax::Secret SettingsIni(const fax::ServiceSettings& settings, bool withPassword,
                        std::string_view existing, const OptionalValues& changed) {
    std::string text;
    // Room for everything up front: a reallocation would leave a copy of the
    // password behind in the freed block.
    text.reserve(2 * existing.size() + settings.AccountSerial.size() +
                 settings.AccountPassword.size() + settings.ServiceHost.size() +
                 settings.ServiceNamespace.size() + settings.FaxDestination.size() + 512);
    const std::vector<fax::SettingsLine> lines = fax::ReadSettingsLines(existing);
    const std::string_view eol = LineEndOf(lines);
    if (std::all_of(lines.begin(), lines.end(), [](const fax::SettingsLine& line) {
            return line.kind == fax::SettingsLineKind::Blank;
        })) {
        text += "; Written by the fax client's settings dialog.";
        if (!withPassword) {
            text += keyring::SystemVault() == keyring::Vault::CredentialManager
                        ? " The password is kept in the Windows Credential Manager."
                        : " The password is kept in the desktop keyring.";
        }
        text += eol;
        AppendSection(text, settings, withPassword, changed, eol);
        return fax::Secret(std::move(text));
    }
    bool keysWritten = false, lastKeyDropped = false;
    std::vector<std::string_view> optionalKept;
    for (const fax::SettingsLine& line : lines) {
        using Kind = fax::SettingsLineKind;
        if (line.kind == Kind::Section) {
            AppendLine(text, line, eol);
            if (line.section == fax::kSettingsSection && !keysWritten) {
                AppendKeys(text, settings, withPassword, changed, eol);
                keysWritten = true;
            }
            continue;
        }
        // Outside the section the lines belong to other programs.
        if (line.section != fax::kSettingsSection || line.kind == Kind::Blank ||
            line.kind == Kind::Comment) {
            AppendLine(text, line, eol);
            continue;
        }
        // What the loader would refuse or the dialog's keys replace goes; the
        // rest stays or becomes a comment, so the file loads and nothing
        // typed is lost.
        if (line.kind == Kind::TooLong || (line.kind == Kind::Continuation && lastKeyDropped)) {
            continue;  // too long even as a comment; the rest of a value replaced
        }
        const fax::SettingsField* field =
            line.kind == Kind::KeyValue ? fax::FindSettingsField(line.key) : nullptr;
        if (line.kind == Kind::KeyValue) {
            lastKeyDropped = field != nullptr &&
                             (!field->optional || ChangedValue(changed, line.key) != nullptr);
            if (lastKeyDropped) {
                continue;  // the dialog's value is written under the header
            }
        }
        if (field != nullptr &&
            std::find(optionalKept.begin(), optionalKept.end(), line.key) == optionalKept.end() &&
            (field->check == nullptr || field->check(line.value))) {
            optionalKept.push_back(line.key);
            // Unindented: under the keys written above, an indented line
            // would be read as more of the last one's value.
            text += line.text.substr(line.text.find_first_not_of(" \t\v\f\r"));
            text += line.end.empty() ? eol : line.end;
            continue;
        }
        if (line.text.size() + 2 > fax::kLongestSettingsLine) {
            continue;  // as a comment it would be too long for the loader
        }
        text += "; ";
        AppendLine(text, line, eol);
    }
    if (!keysWritten) {
        if (!text.empty() && text.back() != '\n') {
            text += eol;
        }
        AppendSection(text, settings, withPassword, changed, eol);
    }
    return fax::Secret(std::move(text));
}

fax::SettingsCheck CheckPasswordForFile(std::string_view password) {
    const auto fails = [](std::string what) {
        return fax::Unexpected(fax::SettingsProblem{"AccountPassword", std::move(what),
                                                    "keep it in the desktop keyring instead",
                                                    std::nullopt});
    };
    const auto blank = &fax::IsSettingsBlank;  // as the reader trims and finds comments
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
