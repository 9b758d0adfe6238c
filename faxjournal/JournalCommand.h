#pragma once
// faxjournal [--journal FILE] list|show ID|sync|export: the journal of sent
// faxes, and the gateway's delivery reports tied to them.

#include <ostream>

namespace faxjournal {

inline constexpr int kExitDone = 0;
inline constexpr int kExitSyncFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoSuchEntry = 3;
inline constexpr int kExitJournal = 5;

struct Console {
    std::ostream& out;
    std::ostream& err;
};

/// Runs the command for argv (argv[0] is the program's name) and returns
/// its exit status; errors go to err as one line.
int RunFaxjournal(int argc, const char* const* argv, const Console& console);

}  // namespace faxjournal
