// faxsend: sends a document as a fax from the command line.

#include <unistd.h>

#include <iostream>

#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "faxsend/FaxsendCommand.h"

int main(int argc, char** argv) {
    // Before anything holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    return faxsend::RunFaxsend(argc, argv, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
