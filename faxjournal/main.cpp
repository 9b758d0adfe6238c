// faxjournal: the journal of sent faxes from the command line.

#include <iostream>

#include "fax/ProcessHardening.h"
#include "faxjournal/JournalCommand.h"

int main(int argc, char** argv) {
    // sync holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitCurlWithWipedMemory();
    return faxjournal::RunFaxjournal(argc, argv, {std::cout, std::cerr});
}
