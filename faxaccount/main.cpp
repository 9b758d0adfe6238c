// faxaccount: the account's operations of the gateway's contract from the command line.

#include <iostream>

#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "faxaccount/AccountCommand.h"

int main(int argc, char** argv) {
    // Before anything holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    return faxaccount::RunFaxaccount(argc, argv, {std::cout, std::cerr, &std::cin});
}
