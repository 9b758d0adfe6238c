/*
 * Loads settings in two steps, the file first and then the vault for a password the file lacks,
 * and turns a vault failure into an error about the file.
 */
#include "keyring/KeyringSettings.h"

#include <utility>

namespace keyring {

PasswordPlace FillPassword(fax::ServiceSettings& settings, const std::filesystem::path& file,
                           const PasswordStore& store, Wording words) {
    // The file's password wins; the vault is then not asked, so no unlock prompt can appear.
    if (!settings.AccountPassword.empty()) {
        return PasswordPlace::File;
    }
    Answer answer = store.Read(settings.AccountSerial.Reveal(), settings.ServiceHost);
    if (!answer || answer.password.empty()) {
        // Clears the caller's own object, passed by reference, so settings must be loaded again
        // after a catch.
        settings.Clear();
        Advice advice = words(answer);
        throw fax::SettingsError(file.string(),
                                 {fax::SettingsProblem{"AccountPassword", std::move(advice.what),
                                                       std::move(advice.fix), std::nullopt}});
    }
    settings.AccountPassword = std::move(answer.password);
    return PasswordPlace::Keyring;
}

LoadedSettings LoadSettings(const std::filesystem::path& file, const PasswordStore& store,
                            Wording words) {
    LoadedSettings loaded;
    loaded.settings = fax::LoadServiceSettings(file, fax::PasswordIn::FileOrElsewhere);
    loaded.place = FillPassword(loaded.settings, file, store, words);
    return loaded;
}

}  // namespace keyring
