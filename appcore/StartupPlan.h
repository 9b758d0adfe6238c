#pragma once
// What the program decides at start-up before its window exists: which
// settings it runs with, whether the settings dialog comes first and with
// what, and when the contracts are registered. The display checks are the
// views' own.

#include <filesystem>
#include <optional>
#include <string>

#include "appcore/SettingsForm.h"
#include "fax/ServiceSettings.h"
#include "keyring/PasswordStore.h"

namespace app {

struct StartupPlan {
    /// The settings as far as they are known; ready to run with when `dialog`
    /// is empty.
    fax::ServiceSettings settings;
    /// Why the settings cannot be used as they are; empty when they can.
    std::optional<fax::SettingsError> problem;
    /// Open the settings dialog first with this start: no file (first run),
    /// an unusable file (filled in from it), or the vault gave no password.
    std::optional<SettingsFormStart> dialog;
    /// True when the file loaded: register the contracts now, with
    /// settings.ServiceNamespace, which the dialog then cannot change.
    bool registerNow = false;
    /// The namespace they are registered with when `registerNow`.
    std::string registeredNamespace;
    /// A line for standard error when the dialog opens for a file that exists
    /// but cannot be used (without the program's name and line break); empty
    /// otherwise (a first run, or the vault's problem, which the dialog says).
    std::string errorLine;
};

/// Step one: the file alone, without asking the vault.
StartupPlan PlanFromFile(const std::filesystem::path& file);

/// Step two, once there is a window to send from: a loaded file without a
/// password takes it from the vault (through `blocking`); when the vault gives
/// none, the dialog opens with why.
void AskKeyring(StartupPlan& plan, const std::filesystem::path& file,
                const keyring::PasswordStore& store, const BlockingCall& blocking);

/// Both steps.
StartupPlan PlanStartup(const std::filesystem::path& file, const keyring::PasswordStore& store,
                        const BlockingCall& blocking);

/// The settings to run with once the dialog saved `saved`: when the contracts
/// were registered at start-up, with the namespace they were registered with.
fax::ServiceSettings AfterDialog(const StartupPlan& plan, fax::ServiceSettings saved);

/// `saved` with `registeredNamespace` in place of its namespace: the contracts
/// stay registered as the program started.
fax::ServiceSettings KeepRegisteredNamespace(fax::ServiceSettings saved,
                                             const std::string& registeredNamespace);

}  // namespace app
