// faxbook: the phone book from the command line.

#include "fax/Console.h"
#include "faxbook/BookCommand.h"

int main(int argc, char** argv) {
    const fax::StandardStreams streams = fax::OpenStandardStreams();
    return faxbook::RunFaxbook(argc, argv, {streams.out, streams.err});
}
