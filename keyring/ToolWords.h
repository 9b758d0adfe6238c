#pragma once
// The command-line tools' English words for a password the vault could not
// give. The window words the same answers its own way.

#include "keyring/KeyringSettings.h"

namespace keyring {

/// faxsend's and faxaccount's words for `answer`: what went wrong with the
/// settings file's missing AccountPassword and what to do at a terminal,
/// the vault's detail in brackets where it has one.
Advice ToolWords(const Answer& answer);

}  // namespace keyring
