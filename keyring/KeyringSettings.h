#pragma once
// Loading the settings with the password from wherever it is kept: the file
// itself, or the desktop's keyring when the file holds none.

#include <filesystem>

#include "fax/ServiceSettings.h"
#include "keyring/PasswordStore.h"

namespace keyring {

/// Where a loaded password came from.
enum class PasswordPlace { File, Keyring };

struct LoadedSettings {
    fax::ServiceSettings settings;
    PasswordPlace place = PasswordPlace::File;
};

/// Loads and checks the settings file as fax::LoadServiceSettings does. A file
/// without AccountPassword takes the password kept in `store` for its serial
/// and host; when the keyring cannot give it (none, locked, no entry, no
/// answer in time) that is the file's problem with the key AccountPassword,
/// thrown as fax::SettingsError with the keyring's reason and what to do.
LoadedSettings LoadSettings(const std::filesystem::path& file, const PasswordStore& store);

/// LoadSettings' second step, for settings already loaded from `file` with
/// fax::PasswordIn::FileOrElsewhere: an empty password is taken from `store`.
/// Where the password came from; throws fax::SettingsError as LoadSettings.
PasswordPlace FillPassword(fax::ServiceSettings& settings, const std::filesystem::path& file,
                           const PasswordStore& store);

}  // namespace keyring
