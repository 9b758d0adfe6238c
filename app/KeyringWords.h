#pragma once
// The window's words for what the password vault answered.

#include "keyring/KeyringSettings.h"

namespace app {

/// The vault's answer as the window's user reads it: what happened (ending
/// without a full stop) and what to do; both empty when it is Ok.
keyring::Advice KeyringAdvice(const keyring::Answer& answer);

/// The problem with a settings file's missing AccountPassword when the vault
/// could not give it, for keyring::FillPassword.
keyring::Advice PasswordNotLoaded(const keyring::Answer& answer);

}  // namespace app
