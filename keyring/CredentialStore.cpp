// The vault on Windows: the Credential Manager, one generic credential per
// account named "faxclient:serial@host", kept for this user on this machine.
// The password is stored as UTF-16 text, as Windows' own credential dialog
// stores what a person types there, so either side can enter it. The calls
// are local and do not wait, so the store's wait bounds nothing here.
#include <windows.h>
// wincred.h needs the types windows.h declares first.
#include <wincred.h>

#include <memory>
#include <string>
#include <utility>

#include "keyring/PasswordStore.h"

namespace keyring {
namespace {

// Wipes a UTF-16 buffer that held the password, however it leaves scope.
struct WipedWide {
    std::wstring text;
    WipedWide() = default;
    WipedWide(const WipedWide&) = delete;
    WipedWide& operator=(const WipedWide&) = delete;
    ~WipedWide() { SecureZeroMemory(text.data(), text.capacity() * sizeof(wchar_t)); }
};

// UTF-8 to UTF-16; false when the bytes are not UTF-8.
bool Widen(std::string_view utf8, std::wstring& out) {
    out.clear();
    if (utf8.empty()) {
        return true;
    }
    const int size = static_cast<int>(utf8.size());
    const int wide =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (wide <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(wide));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(),
                               wide) == wide;
}

std::wstring Target(std::string_view serial, std::string_view host) {
    std::wstring target;
    std::string name(kServiceName);
    name += ':';
    name += EntryName(serial, host);
    Widen(name, target);  // the settings loader admits only ASCII serials and hosts
    return target;
}

std::string ErrorDetail(const char* call, DWORD error) {
    return std::string(call) + " failed with Windows error " + std::to_string(error);
}

Answer FromError(const char* call, DWORD error) {
    switch (error) {
        case ERROR_NOT_FOUND:
            return AnswerOf(Kind::NotFound);
        case ERROR_NO_SUCH_LOGON_SESSION:
            // A session without a credential store (a service, some remote logons).
            return AnswerOf(Kind::NoKeyring, ErrorDetail(call, error));
        case ERROR_ACCESS_DENIED:
            return AnswerOf(Kind::Denied, ErrorDetail(call, error));
        default:
            return AnswerOf(Kind::Other, ErrorDetail(call, error));
    }
}

struct CredentialFree {
    void operator()(CREDENTIALW* credential) const noexcept {
        if (credential->CredentialBlob != nullptr) {
            SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        }
        CredFree(credential);
    }
};

}  // namespace

Vault SystemVault() noexcept {
    return Vault::CredentialManager;
}

Answer PasswordStore::Read(std::string_view serial, std::string_view host) const {
    const std::wstring target = Target(serial, host);
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
        return FromError("CredReadW", GetLastError());
    }
    const std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    const DWORD bytes = credential->CredentialBlobSize;
    if (bytes % sizeof(wchar_t) != 0) {
        return AnswerOf(Kind::Other, "the credential does not hold UTF-16 text");
    }
    const auto* text = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
    const int units = static_cast<int>(bytes / sizeof(wchar_t));
    Answer answer = AnswerOf(Kind::Ok);
    if (units == 0) {
        return answer;
    }
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return AnswerOf(Kind::Other, "the credential does not hold UTF-16 text");
    }
    fax::Secret password = fax::Secret::OfSize(static_cast<std::size_t>(size));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, password.Data(), size,
                            nullptr, nullptr) != size) {
        return AnswerOf(Kind::Other, "the credential does not hold UTF-16 text");
    }
    answer.password = std::move(password);
    return answer;
}

Answer PasswordStore::Write(std::string_view serial, std::string_view host,
                            const fax::Secret& password) const {
    std::wstring target = Target(serial, host);
    std::wstring user;
    Widen(serial, user);
    WipedWide text;
    if (!Widen(password.Reveal(), text.text)) {
        return AnswerOf(Kind::Other, "the password is not UTF-8 text");
    }
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(text.text.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(text.text.data());
    // This user on this machine only: not carried to other machines by a
    // roaming profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) {
        return FromError("CredWriteW", GetLastError());
    }
    return AnswerOf(Kind::Ok);
}

Answer PasswordStore::Remove(std::string_view serial, std::string_view host) const {
    const std::wstring target = Target(serial, host);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        return FromError("CredDeleteW", GetLastError());
    }
    return AnswerOf(Kind::Ok);
}

}  // namespace keyring
