// faxaccount: the account's operations of the gateway's contract from the command line.

#include <iostream>

#include "fax/Console.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "faxaccount/AccountCommand.h"

int main(int argc, char** argv) {
    // Before anything holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    const fax::StandardStreams streams = fax::OpenStandardStreams();
    return faxaccount::RunFaxaccount(argc, argv, {streams.out, streams.err, &std::cin});
}
