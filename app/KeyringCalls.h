#pragma once
// Keyring calls from the window: they block for up to the store's wait (the
// keyring may be showing its own unlock prompt), and the windows should
// keep painting meanwhile.

#include <functional>

namespace app {

/// Runs `call` on a thread of its own while this thread turns the Qt event
/// loop without taking user input, so a second click cannot start a second
/// call. Returns once `call` has returned; without a Qt application it just
/// runs `call`.
void WhilePainting(const std::function<void()>& call);

}  // namespace app
