#include "appcore/StartupPlan.h"

#include <system_error>
#include <utility>

#include "appcore/WindowText.h"
#include "fax/Paths.h"

namespace app {

StartupPlan PlanFromFile(const std::filesystem::path& file) {
    StartupPlan plan;
    // The file first, without the vault: a password kept there is looked up
    // only once there is a window to send from.
    try {
        plan.settings = fax::LoadServiceSettings(file, fax::PasswordIn::FileOrElsewhere);
    } catch (const fax::SettingsError& error) {
        plan.problem = error;
    }
    // The contracts are registered once, with the namespace of the file that
    // loaded; a dialog opened after that changes it only for the next start.
    plan.registerNow = !plan.problem;
    if (plan.registerNow) {
        plan.registeredNamespace = plan.settings.ServiceNamespace;
    } else {
        plan.dialog = StartFromError(file, *plan.problem);
        if (!plan.dialog->firstRun) {
            plan.errorLine = fax::FormatSettingsError(*plan.problem);
        }
    }
    return plan;
}

void AskKeyring(StartupPlan& plan, const std::filesystem::path& file,
                const keyring::PasswordStore& store, const BlockingCall& blocking) {
    if (plan.problem || !plan.settings.AccountPassword.empty()) {
        return;
    }
    // Looked up here rather than through keyring::FillPassword, so the dialog
    // can say in the user's words why the vault gave nothing.
    keyring::Answer answer;
    blocking([&] {
        answer = store.Read(plan.settings.AccountSerial.Reveal(), plan.settings.ServiceHost);
    });
    if (answer && !answer.password.empty()) {
        plan.settings.AccountPassword = std::move(answer.password);
        return;
    }
    if (answer) {
        answer = keyring::AnswerOf(keyring::Kind::NotFound);  // an empty entry is no password
    }
    fax::SettingsProblem missing{"AccountPassword",
                                 "AccountPassword is not available",
                                 {},
                                 std::nullopt,
                                 fax::SettingsProblemKind::Missing};
    plan.problem = fax::SettingsError(fax::Utf8Of(file), {std::move(missing)});
    SettingsFormStart start = StartFromError(file, *plan.problem);
    start.keyringProblem = KeyringProblemUtf8(answer);
    start.running = plan.registerNow;
    plan.dialog = std::move(start);
    plan.errorLine.clear();  // the dialog says it in the user's words
}

StartupPlan PlanStartup(const std::filesystem::path& file, const keyring::PasswordStore& store,
                        const BlockingCall& blocking) {
    StartupPlan plan = PlanFromFile(file);
    AskKeyring(plan, file, store, blocking);
    return plan;
}

fax::ServiceSettings AfterDialog(const StartupPlan& plan, fax::ServiceSettings saved) {
    if (!plan.registerNow) {
        return saved;  // registered now, with what was saved
    }
    return KeepRegisteredNamespace(std::move(saved), plan.registeredNamespace);
}

fax::ServiceSettings KeepRegisteredNamespace(fax::ServiceSettings saved,
                                             const std::string& registeredNamespace) {
    saved.ServiceNamespace = registeredNamespace;  // takes effect on restart
    return saved;
}

}  // namespace app
