/*
 * Creates a randomly named folder under the system's temporary path on construction and deletes it
 * with its contents on destruction. The constructor either sets the path to a folder it created
 * itself or throws, so a completed object has a folder of its own to delete.
 */
#include "TempDir.h"

#include <random>
#include <string>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    // A new name each try: create_directory fails on one already there, so
    // the folder is this test's alone.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("faxtest-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            path_ = candidate;
            return;
        }
        // A name taken by another folder gives false without an error and is tried again; a real
        // error, such as a missing parent, ends the loop at once.
        if (error) {
            throw std::system_error(error, "cannot create a temporary folder");
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
