// faxsend: sends a document as a fax from the command line.

#include "fax/Console.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "faxsend/FaxsendCommand.h"

int main(int argc, char** argv) {
    // Before anything holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    const fax::StandardStreams streams = fax::OpenStandardStreams();
    return faxsend::RunFaxsend(argc, argv, {streams.out, streams.err, streams.errIsTerminal});
}
