#include "keyring/KeyringSettings.h"

#include <utility>

namespace keyring {
namespace {

fax::SettingsError PasswordProblem(const std::filesystem::path& file, std::string what,
                                   std::string fix) {
    return fax::SettingsError(
        file.string(),
        {fax::SettingsProblem{"AccountPassword", std::move(what), std::move(fix), std::nullopt}});
}

}  // namespace

PasswordPlace FillPassword(fax::ServiceSettings& settings, const std::filesystem::path& file,
                           const PasswordStore& store) {
    if (!settings.AccountPassword.empty()) {
        return PasswordPlace::File;
    }
    Answer answer = store.Read(settings.AccountSerial.Reveal(), settings.ServiceHost);
    if (!answer) {
        settings.Clear();
        throw PasswordProblem(file, "AccountPassword is not in the file and " + answer.what,
                              answer.fix);
    }
    if (answer.password.empty()) {
        settings.Clear();
        throw PasswordProblem(file, "the desktop keyring holds an empty password for this account",
                              "enter the password in the settings dialog (Project1, Ctrl+,)");
    }
    settings.AccountPassword = std::move(answer.password);
    return PasswordPlace::Keyring;
}

LoadedSettings LoadSettings(const std::filesystem::path& file, const PasswordStore& store) {
    LoadedSettings loaded;
    loaded.settings = fax::LoadServiceSettings(file, fax::PasswordIn::FileOrElsewhere);
    loaded.place = FillPassword(loaded.settings, file, store);
    return loaded;
}

}  // namespace keyring
