// faxjournal: the journal of sent faxes from the command line.

#include "fax/Console.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "faxjournal/JournalCommand.h"

int main(int argc, char** argv) {
    // sync holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    const fax::StandardStreams streams = fax::OpenStandardStreams();
    return faxjournal::RunFaxjournal(argc, argv, {streams.out, streams.err});
}
