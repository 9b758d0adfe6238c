#pragma once
// faxsend [--settings FILE] [--to NUMBER]... [--to-file FILE]... [--group NAME]...
// FILE: sends a document through the fax core exactly as the window's send
// command does, to one number or to each of several.

#include <ostream>

namespace faxsend {

/// Where the command writes, and whether standard error is a terminal (the
/// progress line is drawn only then).
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
};

/// Runs the command for argv (argv[0] is the program's name). Prints the
/// answer on out and returns kExitAnswered; on a failed send writes one line
/// saying why on err and returns kExitSendFailed; on a bad command line,
/// settings file, --to value or document writes one line and returns
/// kExitUsage. --help and --version print on out and return 0. Neither the
/// password nor its digest is ever written.
int RunFaxsend(int argc, const char* const* argv, const Console& console);

}  // namespace faxsend
