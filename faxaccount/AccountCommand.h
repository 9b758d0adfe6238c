#pragma once
// faxaccount: the account's operations of the gateway's contract from the
// command line, with faxsend's settings, options and exit statuses.

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "soapclient/Call.h"

namespace faxaccount {

/// Exit statuses, as faxsend's: a result came back; the call failed (no
/// reply, an HTTP error, a SOAP fault, an answer that is not the described
/// one); or the command line, settings or arguments were unusable.
inline constexpr int kExitAnswered = 0;
inline constexpr int kExitCallFailed = 1;
inline constexpr int kExitUsage = 2;

struct Console {
    std::ostream& out;
    std::ostream& err;
    /// Where a NAME=- argument's value is read from, a line each; none: such
    /// an argument is a usage error.
    std::istream* in = nullptr;
};

/// Runs the command for argv (argv[0] is the program's name). Prints the
/// result on out; one line saying why on err otherwise. Neither the
/// password nor its digest is ever written.
int RunFaxaccount(int argc, const char* const* argv, const Console& console);

/// The arguments of `operation` from NAME=VALUE texts, in parameter order:
/// sn and pwd are `serial` and `digest` (and may not be given), every other
/// parameter must be given once, by its exact name, as text that converts
/// to its type without loss. BadArguments names the first problem.
soapclient::CallResult<std::vector<soapclient::Argument>> ArgumentsFromText(
    const service::OperationInfo& operation, const std::vector<std::string>& assignments,
    std::string_view serial, std::string_view digest);

}  // namespace faxaccount
