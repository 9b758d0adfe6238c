/*
 * Clears the dumpable flag and zeroes the core size limit, trying the second even when the first
 * is refused.
 */
#include <sys/prctl.h>
#include <sys/resource.h>

#include "fax/ProcessHardening.h"

namespace fax {

bool DisableCoreDumps() noexcept {
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit none{0, 0};
    const bool noCoreLimit = ::setrlimit(RLIMIT_CORE, &none) == 0;
    return notDumpable && noCoreLimit;
}

}  // namespace fax
