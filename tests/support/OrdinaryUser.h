#pragma once
// Running a piece of a test as an ordinary user: the owner's mode bits say
// nothing to root, so a check of them runs in a child that has become
// `nobody` when the tests run as root.

#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

/// How a child ran and what it said.
struct ChildAnswer {
    enum class Ended { Returned, CouldNotSwitch, Threw, Crashed };
    Ended ended = Ended::Crashed;
    std::string text;  ///< what `work` returned, or why it did not
};

/// Runs `work` in a forked child, as the user and group `nobody` when this
/// process is root (as itself otherwise), and hands back the text it returns.
ChildAnswer RunAsOrdinaryUser(const std::function<std::string()>& work);

}  // namespace testsupport
