#pragma once
// The account password in the system's password vault: a Secret Service
// (GNOME Keyring, KDE Wallet, KeePassXC) on Linux, the Credential Manager on
// Windows. One entry per account, named by its serial and host. Every call
// waits a bounded time and never prints; the password never appears in an
// answer's detail. The answer says what happened as a kind; each front end
// words it for its own user.

#include <chrono>
#include <string>
#include <string_view>

#include "fax/Secret.h"

namespace keyring {

/// How a call to the vault ended, coarsely.
enum class Status {
    Ok,         ///< done; Read's password is in the answer
    NotFound,   ///< the vault answered but holds no such entry
    NoKeyring,  ///< no vault could be reached
    Failed,     ///< the vault refused, is locked, or did not answer in time
};

/// How a call to the vault ended, precisely. Each kind belongs to one Status.
enum class Kind {
    Ok,            ///< Status::Ok
    NotFound,      ///< Status::NotFound
    NoKeyring,     ///< Status::NoKeyring: no session bus, or no Secret Service on it
    Locked,        ///< Status::Failed: the entry or its collection is locked and stayed so
    Dismissed,     ///< Status::Failed: the person dismissed the vault's own prompt
    Denied,        ///< Status::Failed: the vault refused access
    TimedOut,      ///< Status::Failed: no answer within the wait
    NoCollection,  ///< Status::Failed: the vault has no default collection to write to
    Other,         ///< Status::Failed: anything else; the detail says what
};

/// The outcome of one call.
struct Answer {
    Status status = Status::Failed;
    Kind kind = Kind::Other;
    /// What the vault or its client library said, for diagnostics (English,
    /// never the password); empty when Ok or when there is nothing to add.
    std::string detail;
    /// Read's result when Ok; empty otherwise.
    fax::Secret password;

    explicit operator bool() const noexcept { return status == Status::Ok; }
};

/// An answer of `kind`, with the Status that kind belongs to.
Answer AnswerOf(Kind kind, std::string detail = {});

/// The service name the entries are kept under.
inline constexpr std::string_view kServiceName = "faxclient";
/// How long a call waits for the vault by default. Long enough for a person
/// to answer the keyring's own unlock prompt.
inline constexpr std::chrono::milliseconds kDefaultWait = std::chrono::seconds(30);

/// The entry's name: "serial@host".
std::string EntryName(std::string_view serial, std::string_view host);

/// Which vault this system keeps passwords in: the Secret Service (Linux
/// desktops) or the Credential Manager (Windows). For words only.
enum class Vault { SecretService, CredentialManager };
Vault SystemVault() noexcept;

/// The vault of the session this process runs in. A call blocks the calling
/// thread for at most Wait(), also when the vault never answers; user input
/// of a window waits meanwhile. Calls from several threads take turns.
class PasswordStore {
  public:
    explicit PasswordStore(std::chrono::milliseconds wait = kDefaultWait) : wait_(wait) {}

    /// The password kept for the account, or why there is none.
    Answer Read(std::string_view serial, std::string_view host) const;
    /// Keeps the password for the account, replacing one kept before.
    Answer Write(std::string_view serial, std::string_view host, const fax::Secret& password) const;
    /// Removes the account's entry; NotFound when there was none.
    Answer Remove(std::string_view serial, std::string_view host) const;
    /// True when a vault answers: a lookup of an entry nobody writes comes
    /// back found, not found or locked (writing to a locked one asks the
    /// person to unlock it), rather than failing.
    bool Available() const;

    std::chrono::milliseconds Wait() const noexcept { return wait_; }

  private:
    std::chrono::milliseconds wait_;
};

}  // namespace keyring
