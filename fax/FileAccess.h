#pragma once
// Who a file belongs to and where a path really leads, for the settings
// file's checks.

#include <string>

namespace fax {

/// The file `path` names once every symbolic link in it is followed, as an
/// absolute path; empty when it cannot be resolved.
std::string ResolvedPath(const std::string& path);

/// True when the file open as `descriptor` belongs to the user the program
/// runs as (its effective user).
bool OwnedByCurrentUser(int descriptor);

}  // namespace fax
