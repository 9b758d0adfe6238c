#pragma once
// Where the demo gateway keeps the documents it receives.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace gateway {

/// A folder of received documents, one file per fax, named by its id alone.
class Outbox {
  public:
    /// Draws candidate ids; must give positive numbers.
    using IdSource = std::function<std::uint64_t()>;

    /// Uses the folder, creating it (mode 0700) and its parents if missing.
    /// Throws std::runtime_error naming the folder when it cannot.
    explicit Outbox(std::filesystem::path folder, IdSource ids = RandomIds());

    /// Writes the bytes to a new file (mode 0600) named by a fresh id and
    /// returns the id. The file is created exclusively: an id already taken
    /// is drawn again, an existing file is never replaced. Throws
    /// std::runtime_error when the file cannot be written; no partial file
    /// is left then. Safe to call from several threads.
    std::string Store(std::string_view bytes);

    const std::filesystem::path& Folder() const { return folder_; }

    /// Twelve-digit ids from the system's random source.
    static IdSource RandomIds();

  private:
    std::filesystem::path folder_;
    IdSource ids_;
    std::mutex idsMutex_;  // IdSource need not be thread-safe
};

}  // namespace gateway
