#pragma once
// The account password in the desktop's keyring: a Secret Service (GNOME
// Keyring, KDE Wallet, KeePassXC) reached through QtKeychain. One entry per
// account, named by its serial and host. Every call waits a bounded time and
// never prints; the password never appears in a message.

#include <chrono>
#include <string>
#include <string_view>

#include "fax/Secret.h"

namespace keyring {

/// How a call to the keyring ended.
enum class Status {
    Ok,         ///< done; Read's password is in the answer
    NotFound,   ///< the keyring answered but holds no such entry
    NoKeyring,  ///< no Secret Service could be reached
    Failed,     ///< the keyring refused, is locked, or did not answer in time
};

/// The outcome of one call.
struct Answer {
    Status status = Status::Failed;
    /// Why not, as the user reads it, ending without a full stop; empty when Ok.
    std::string what;
    /// What the user can do about it; may be empty.
    std::string fix;
    /// Read's result when Ok; empty otherwise.
    fax::Secret password;

    explicit operator bool() const noexcept { return status == Status::Ok; }
};

/// The service name the entries are kept under.
inline constexpr std::string_view kServiceName = "faxclient";
/// How long a call waits for the keyring by default. Long enough for a
/// person to answer the keyring's own unlock prompt.
inline constexpr std::chrono::milliseconds kDefaultWait = std::chrono::seconds(30);

/// The entry's name: "serial@host".
std::string EntryName(std::string_view serial, std::string_view host);

/// The keyring of the desktop session this process runs in. Calls run the Qt
/// event loop until the keyring answers or the wait is over, without taking
/// user input; a program without a Qt application gets a core application
/// made once for the rest of the process.
class PasswordStore {
  public:
    explicit PasswordStore(std::chrono::milliseconds wait = kDefaultWait) : wait_(wait) {}

    /// The password kept for the account, or why there is none.
    Answer Read(std::string_view serial, std::string_view host) const;
    /// Keeps the password for the account, replacing one kept before.
    Answer Write(std::string_view serial, std::string_view host, const fax::Secret& password) const;
    /// Removes the account's entry; NotFound when there was none.
    Answer Remove(std::string_view serial, std::string_view host) const;
    /// True when a keyring answers: a lookup of an entry nobody writes comes
    /// back found or not found, rather than failing.
    bool Available() const;

    std::chrono::milliseconds Wait() const noexcept { return wait_; }

  private:
    std::chrono::milliseconds wait_;
};

}  // namespace keyring
