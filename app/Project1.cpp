// Program entry of the fax client: everything happens in RunProject1.

#include "app/Startup.h"

int main(int argc, char** argv) {
    return app::RunProject1(argc, argv);
}
