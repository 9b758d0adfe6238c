#include "keyring/ToolWords.h"

#include <string>

namespace keyring {
namespace {

constexpr std::string_view kFileInstead = "or put AccountPassword in the settings file";

std::string Why(const char* what) {
    return std::string("AccountPassword is not in the file and ") + what;
}

}  // namespace

Advice ToolWords(const Answer& answer) {
    Advice advice;
    switch (answer.kind) {
        case Kind::Ok:
            advice.what = Why("the password vault holds an empty password for this account");
            advice.fix = "keep the account's password there, ";
            break;
        case Kind::NotFound:
            advice.what = Why("the password vault holds no password for this account");
            advice.fix =
                "keep it there as server=faxclient, user=SERIAL@HOST (see the README), ";
            break;
        case Kind::NoKeyring:
            advice.what =
                Why("no password vault (the desktop keyring's Secret Service) could "
                    "be reached");
            advice.fix = "start the desktop's keyring (for example gnome-keyring-daemon), ";
            break;
        case Kind::Locked:
            advice.what = Why("the password vault is locked");
            advice.fix =
                "unlock it (for example in the desktop's Passwords and Keys), then try "
                "again, ";
            break;
        case Kind::Dismissed:
            advice.what = Why("the password vault's prompt was dismissed");
            advice.fix = "try again and unlock it when asked, ";
            break;
        case Kind::Denied:
            advice.what = Why("the password vault refused access to the password");
            advice.fix = "allow access when the vault asks, then try again, ";
            break;
        case Kind::TimedOut:
            advice.what = Why("the password vault did not answer in time");
            advice.fix =
                "it may be locked and waiting for its password: unlock it, then try "
                "again, ";
            break;
        case Kind::NoCollection:
            advice.what = Why("the password vault has no default keyring to keep it in");
            advice.fix = "create one (for example in the desktop's Passwords and Keys), ";
            break;
        case Kind::Other:
            advice.what = Why("the password vault could not be used");
            advice.fix = "make sure it runs and is unlocked, then try again, ";
            break;
    }
    if (!answer.detail.empty()) {
        advice.what += " (" + answer.detail + ")";
    }
    advice.fix += kFileInstead;
    return advice;
}

}  // namespace keyring
