#pragma once
// faxbook [--book FILE] list|add|remove|group|import|export: the phone book's
// contacts and groups, and its CSV files.

#include <ostream>

namespace faxbook {

inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotFound = 3;
inline constexpr int kExitCsv = 4;
inline constexpr int kExitBook = 5;

struct Console {
    std::ostream& out;
    std::ostream& err;
};

/// Runs the command for argv (argv[0] is the program's name) and returns
/// its exit status; errors go to err, one line each.
int RunFaxbook(int argc, const char* const* argv, const Console& console);

}  // namespace faxbook
