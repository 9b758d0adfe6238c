#pragma once
// Standard output and error of the command-line programs, which write UTF-8.
// A pipe or a file gets the bytes unchanged, so scripts keep them; a Windows
// console gets each line as UTF-16, as its code page (936 on a Chinese
// Windows) would garble UTF-8. Backends: ConsolePosix.cpp, ConsoleWindows.cpp.

#include <ostream>

namespace fax {

/// The program's standard output and error.
struct StandardStreams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  ///< standard error is a terminal (a console on Windows)
};

/// The process's standard streams for UTF-8 text. Console streams show each
/// line when it ends (and on flush) and the rest when the program exits; a
/// character is never cut in two.
StandardStreams OpenStandardStreams();

}  // namespace fax
