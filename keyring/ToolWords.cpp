/*
 * Turns a password vault's answer into two English texts for a terminal: what went wrong and what
 * to do next. A fixed table pairs two fragments with a kind of answer, a look-up picks the row,
 * and ToolWords joins its fragments with wording shared by every answer.
 */
#include "keyring/ToolWords.h"

#include <array>
#include <string>
#include <string_view>

namespace keyring {
namespace {

struct Words {
    Kind kind;
    std::string_view what;  // after "AccountPassword is not in the file and "
    std::string_view fix;   // followed by kFileInstead
};

// WordsFor falls back on the last element, so Other must stay last. The size must equal the number
// of rows: a spare element would be zero-filled and become that fallback, with empty words. Each
// fix ends in a comma and a space because kFileInstead is appended directly.
constexpr std::array<Words, 9> kWords = {{
    {Kind::Ok, "the password vault holds an empty password for this account",
     "keep the account's password there, "},
    {Kind::NotFound, "the password vault holds no password for this account",
     "keep it there for server=faxclient user=SERIAL@HOST (on Windows: the generic credential "
     "faxclient:SERIAL@HOST), "},
    {Kind::NoKeyring, "no password vault could be reached",
     "start the desktop's keyring (for example gnome-keyring-daemon; on Windows, log on "
     "interactively), "},
    {Kind::Locked, "the password vault is locked",
     "unlock it (for example in the desktop's Passwords and Keys), then try again, "},
    {Kind::Dismissed, "the password vault's prompt was dismissed",
     "try again and unlock it when asked, "},
    {Kind::Denied, "the password vault refused access to the password",
     "allow access when the vault asks, then try again, "},
    {Kind::TimedOut, "the password vault did not answer in time",
     "it may be locked and waiting for its password: unlock it, then try again, "},
    {Kind::NoCollection, "the password vault has no default keyring to keep it in",
     "create one (for example in the desktop's Passwords and Keys), "},
    {Kind::Other, "the password vault could not be used",
     "make sure it runs and is unlocked, then try again, "},
}};

constexpr std::string_view kFileInstead = "or put AccountPassword in the settings file";

const Words& WordsFor(Kind kind) {
    for (const Words& words : kWords) {
        if (words.kind == kind) {
            return words;
        }
    }
    return kWords.back();  // Other
}

}  // namespace

Advice ToolWords(const Answer& answer) {
    const Words& words = WordsFor(answer.kind);
    Advice advice;
    advice.what = "AccountPassword is not in the file and " + std::string(words.what);
    if (!answer.detail.empty()) {
        // With Locked and the detail "x" the text ends in "the password vault is locked (x)".
        advice.what += " (" + answer.detail + ")";
    }
    advice.fix = std::string(words.fix) + std::string(kFileInstead);
    return advice;
}

}  // namespace keyring
