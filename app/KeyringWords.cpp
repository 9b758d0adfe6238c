/*
 * Turns the vault's answer into the two texts the user reads: what happened and what to do about
 * it. KeyringAdvice picks the pair by the answer's kind, and PasswordNotLoaded puts the missing
 * AccountPassword in front of it. Only PasswordNotLoaded has words for Ok, because there a
 * successful answer is still a problem.
 */
#include "app/KeyringWords.h"

#include <string>

namespace app {
namespace {

constexpr const char* kEnterInDialog =
    "enter the password in the settings dialog (Project1, Ctrl+,)";

// Adds the detail after a colon: "no bus" gives "... could be reached: no bus". An empty detail
// leaves the text as it is, without a dangling colon.
std::string WithDetail(std::string what, const keyring::Answer& answer) {
    if (!answer.detail.empty()) {
        what += ": " + answer.detail;
    }
    return what;
}

}  // namespace

keyring::Advice KeyringAdvice(const keyring::Answer& answer) {
    using keyring::Kind;
    if (answer.kind == Kind::Ok) {
        return {};
    }
    switch (answer.kind) {
        case Kind::NotFound:
            return {"the desktop keyring holds no password for this account", kEnterInDialog};
        case Kind::NoKeyring:
            return {WithDetail("no desktop keyring (Secret Service) could be reached", answer),
                    "start the desktop's keyring (for example gnome-keyring-daemon), or keep "
                    "AccountPassword in the settings file"};
        case Kind::Locked:
            return {"the desktop keyring is locked",
                    "unlock it (for example in the desktop's Passwords and Keys), then try again"};
        case Kind::Dismissed:
            return {"the desktop keyring's unlock prompt was dismissed",
                    "unlock the keyring when it asks, then try again"};
        case Kind::Denied:
            return {WithDetail("the desktop keyring refused access to the password", answer),
                    "unlock the keyring and allow access, then try again"};
        case Kind::TimedOut:
            return {"the desktop keyring did not answer in time",
                    "it may be locked and waiting for its password: unlock it, then try again"};
        case Kind::NoCollection:
            return {"the desktop keyring has no default collection to keep the password in",
                    "create one (for example in the desktop's Passwords and Keys), then try "
                    "again, or keep AccountPassword in the settings file"};
        // Kinds without a case of their own land here, so the detail is what tells them apart.
        default:
            return {WithDetail("the desktop keyring could not be used", answer),
                    "make sure the desktop's keyring (Secret Service) runs and is unlocked, then "
                    "try again, or keep AccountPassword in the settings file"};
    }
}

keyring::Advice PasswordNotLoaded(const keyring::Answer& answer) {
    // Has to come before KeyringAdvice, which returns two empty texts for Ok.
    if (answer.kind == keyring::Kind::Ok) {
        return {"the desktop keyring holds an empty password for this account", kEnterInDialog};
    }
    keyring::Advice advice = KeyringAdvice(answer);
    // The texts above are lower-case clauses so that they can follow "and": Locked gives
    // "AccountPassword is not in the file and the desktop keyring is locked".
    advice.what = "AccountPassword is not in the file and " + advice.what;
    return advice;
}

}  // namespace app
