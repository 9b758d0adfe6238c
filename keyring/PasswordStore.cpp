// What both vaults share; each backend file defines Read, Write and Remove.
#include "keyring/PasswordStore.h"

#include <algorithm>
#include <utility>

namespace keyring {

Answer AnswerOf(Kind kind, std::string detail) {
    Answer answer;
    answer.kind = kind;
    switch (kind) {
        case Kind::Ok:
            answer.status = Status::Ok;
            break;
        case Kind::NotFound:
            answer.status = Status::NotFound;
            break;
        case Kind::NoKeyring:
            answer.status = Status::NoKeyring;
            break;
        default:
            answer.status = Status::Failed;
            break;
    }
    answer.detail = std::move(detail);
    return answer;
}

std::string EntryName(std::string_view serial, std::string_view host) {
    std::string name(serial);
    name += '@';
    name += host;
    return name;
}

bool PasswordStore::Available() const {
    // A short look: the settings dialog asks this before it shows.
    const PasswordStore quick(std::min(wait_, std::chrono::milliseconds(5000)));
    const Answer answer = quick.Read("faxclient-probe", "keyring.invalid");
    return answer.kind == Kind::Ok || answer.kind == Kind::NotFound || answer.kind == Kind::Locked;
}

}  // namespace keyring
