#pragma once
// Loading the settings with the password from wherever it is kept: the file
// itself, or the system's password vault when the file holds none.

#include <filesystem>
#include <string>

#include "fax/ServiceSettings.h"
#include "keyring/PasswordStore.h"

namespace keyring {

/// Where a loaded password came from.
enum class PasswordPlace { File, Keyring };

struct LoadedSettings {
    fax::ServiceSettings settings;
    PasswordPlace place = PasswordPlace::File;
};

/// What a front end tells its user when the vault cannot give the password
/// of a file without AccountPassword: the problem and what to do about it.
struct Advice {
    std::string what;
    std::string fix;
};

/// Words `answer` for the user of one front end. The answer is one the vault
/// gave, or Kind::Ok with an empty password for an entry that holds none.
using Wording = Advice (*)(const Answer& answer);

/// Loads and checks the settings file as fax::LoadServiceSettings does. A file
/// without AccountPassword takes the password kept in `store` for its serial
/// and host; when the vault cannot give it (none, locked, no entry, an empty
/// one, no answer in time) that is the file's problem with the key
/// AccountPassword, thrown as fax::SettingsError in the words of `words`.
LoadedSettings LoadSettings(const std::filesystem::path& file, const PasswordStore& store,
                            Wording words);

/// LoadSettings' second step, for settings already loaded from `file` with
/// fax::PasswordIn::FileOrElsewhere: an empty password is taken from `store`.
/// Where the password came from; throws fax::SettingsError as LoadSettings.
PasswordPlace FillPassword(fax::ServiceSettings& settings, const std::filesystem::path& file,
                           const PasswordStore& store, Wording words);

}  // namespace keyring
