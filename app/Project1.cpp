// Program entry of the fax client: everything happens in RunProject1.

#include "app/Startup.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"

int main(int argc, char** argv) {
    // Before anything holds the password: no core file, libcurl's freed memory wiped.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    return app::RunProject1(argc, argv);
}
