// The command-line tools' words for the vault's answers: every kind said its
// own way, the vault's detail kept, and no advice that only fits the window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "keyring/ToolWords.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ToolWords, EachKindIsSaidItsOwnWayWithoutTheWindowsAdvice) {
    using keyring::Kind;
    // The list is written out by hand, so a kind added to the enum is checked here only once it is
    // added to this array too.
    const Kind kinds[] = {Kind::Ok,       Kind::NotFound,     Kind::NoKeyring,
                          Kind::Locked,   Kind::Dismissed,    Kind::Denied,
                          Kind::TimedOut, Kind::NoCollection, Kind::Other};
    std::set<std::string> said;
    for (const Kind kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Every kind gets the same detail, so two texts can differ only through the wording chosen
        // for the kind itself.
        const keyring::Advice advice = keyring::ToolWords(keyring::AnswerOf(kind, "dbus said no"));
        EXPECT_THAT(advice.what, HasSubstr("AccountPassword is not in the file and"));
        EXPECT_THAT(advice.what, HasSubstr("(dbus said no)"));
        EXPECT_THAT(advice.fix, HasSubstr("AccountPassword in the settings file"));
        for (const char* window : {"dialog", "Project1", "Ctrl+,", "window"}) {
            EXPECT_THAT(advice.what + advice.fix, Not(HasSubstr(window)));
        }
        said.insert(advice.what);
    }
    // The set drops equal strings: nine kinds must leave nine entries, and two kinds sharing one
    // sentence would leave eight.
    EXPECT_EQ(said.size(), std::size(kinds));
}

TEST(ToolWords, AnAnswerWithoutDetailHasNoEmptyBrackets) {
    const keyring::Advice advice = keyring::ToolWords(keyring::AnswerOf(keyring::Kind::NotFound));
    // Compared whole, not by substring, so a trailing "()" or a stray space after the sentence
    // fails the test.
    EXPECT_EQ(advice.what,
              "AccountPassword is not in the file and the password vault holds no password for "
              "this account");
}

}  // namespace
