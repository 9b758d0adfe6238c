#pragma once
// The settings dialog, drawn over the layer's SettingsForm: each field, the
// line under it, the problems above, where the password is kept; OK saves
// through the form. On the first run and from Form1 (Ctrl+, or the menu).

#include <windows.h>

#include <filesystem>
#include <optional>

#include "appcore/SettingsForm.h"
#include "fax/ServiceSettings.h"
#include "keyring/PasswordStore.h"

namespace win32 {

/// How this view waits for a vault call: on a worker, while the windows
/// keep painting and user input waits.
app::BlockingCall Blocking();

/// Runs the dialog modally over `owner` (or alone) for `file`; the settings
/// it saved, or nothing on Cancel.
std::optional<fax::ServiceSettings> RunSettingsDialog(HWND owner, const std::filesystem::path& file,
                                                      const keyring::PasswordStore& store,
                                                      app::SettingsFormStart start);

/// The dialog for the running window: the default settings file, filled
/// with `current`.
std::optional<fax::ServiceSettings> EditSettings(HWND owner, const fax::ServiceSettings& current);

}  // namespace win32
