/*
 * Forks a child that drops root, runs the work and sends its text back through a pipe. The exit
 * code tells the parent how the work ended, and the text carries the result or the reason.
 */
#include "OrdinaryUser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace testsupport {
namespace {

enum : int { kReturned = 0, kCouldNotSwitch = 2, kThrew = 3 };

}  // namespace

ChildAnswer RunAsOrdinaryUser(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return {ChildAnswer::Ended::Crashed, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {ChildAnswer::Ended::Crashed, std::string("fork: ") + std::strerror(errno)};
    }
    if (child == 0) {
        ::close(channel[0]);
        int code = kReturned;
        std::string text;
        // The group goes first: after setuid the child would no longer have the right to change
        // it.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            code = kCouldNotSwitch;
            text = std::strerror(errno);
        } else {
            // An exception must not leave this block, or the child would unwind into its copy of
            // the test runner.
            try {
                text = work();
            } catch (const std::exception& error) {
                code = kThrew;
                text = error.what();
            }
        }
        const ssize_t ignored = ::write(channel[1], text.data(), text.size());
        static_cast<void>(ignored);
        ::_exit(code);
    }
    ::close(channel[1]);
    ChildAnswer answer;
    char buffer[512];
    // Reading ends when the child's end of the pipe closes. It comes before waitpid because a
    // child with more text than the pipe holds would block in write and never exit.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        answer.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    // A child killed by a signal fails WIFEXITED, so `ended` keeps its default, Crashed.
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case kReturned:
                answer.ended = ChildAnswer::Ended::Returned;
                break;
            case kCouldNotSwitch:
                answer.ended = ChildAnswer::Ended::CouldNotSwitch;
                break;
            case kThrew:
                answer.ended = ChildAnswer::Ended::Threw;
                break;
            default:
                break;
        }
    }
    return answer;
}

}  // namespace testsupport
