/*
 * Asks the system where a path leads and whether an open file is the effective user's.
 */
#include "fax/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace fax {

std::string ResolvedPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool OwnedByCurrentUser(int descriptor) {
    struct stat status {};
    // A failed fstat counts as not owned.
    return ::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid();
}

}  // namespace fax
