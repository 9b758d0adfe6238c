// faxsend: sends a document as a fax from the command line.

#include <unistd.h>

#include <iostream>

#include "faxsend/FaxsendCommand.h"

int main(int argc, char** argv) {
    return faxsend::RunFaxsend(argc, argv, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
