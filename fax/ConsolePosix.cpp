#include <unistd.h>

#include <iostream>

#include "fax/Console.h"

namespace fax {

// Terminals take UTF-8 as it is.
StandardStreams OpenStandardStreams() {
    return {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
}

}  // namespace fax
