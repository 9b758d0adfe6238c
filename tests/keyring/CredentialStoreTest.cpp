// The password vault on Windows against the real Credential Manager (under
// Wine in CI): entries round-trip, are named and kept as Windows users and
// tools expect, and a missing entry is a miss. Built only for Windows.

#include <windows.h>
// wincred.h needs the types windows.h declares first.
#include <wincred.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "keyring/PasswordStore.h"

namespace {

constexpr std::string_view kSerial = "WIN-CRD-123-45678";

struct CredentialFree {
    void operator()(CREDENTIALW* credential) const noexcept { CredFree(credential); }
};

// What the Credential Manager holds under `target`, read without the store.
std::unique_ptr<CREDENTIALW, CredentialFree> Held(const wchar_t* target) {
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &raw)) {
        return nullptr;
    }
    return std::unique_ptr<CREDENTIALW, CredentialFree>(raw);
}

TEST(CredentialStore, WritesReadsReplacesAndRemovesAPasswordPerSerialAndHost) {
    const keyring::PasswordStore store;
    ASSERT_TRUE(store.Available());
    EXPECT_EQ(store.Read(kSerial, "a.example").kind, keyring::Kind::NotFound);

    // Not only ASCII: the vault keeps text, the settings hold UTF-8.
    const std::string_view first =
        "pr\xc3\xbc"
        "fe-\xe5\xaf\x86\xe7\xa0\x81-1";
    ASSERT_TRUE(store.Write(kSerial, "a.example", fax::Secret(first)));
    ASSERT_TRUE(store.Write(kSerial, "b.example", fax::Secret(std::string_view("other"))));
    keyring::Answer a = store.Read(kSerial, "a.example");
    ASSERT_TRUE(a) << a.detail;
    EXPECT_EQ(a.password, first);
    EXPECT_EQ(store.Read(kSerial, "b.example").password, std::string_view("other"));

    ASSERT_TRUE(store.Write(kSerial, "a.example", fax::Secret(std::string_view("second"))));
    EXPECT_EQ(store.Read(kSerial, "a.example").password, std::string_view("second"));

    EXPECT_TRUE(store.Remove(kSerial, "a.example"));
    EXPECT_EQ(store.Read(kSerial, "a.example").kind, keyring::Kind::NotFound);
    EXPECT_EQ(store.Remove(kSerial, "a.example").kind, keyring::Kind::NotFound);
    EXPECT_TRUE(store.Remove(kSerial, "b.example"));
}

TEST(CredentialStore, AnEntryIsAGenericCredentialOfThisMachineHoldingUtf16Text) {
    const keyring::PasswordStore store;
    ASSERT_TRUE(store.Write(kSerial, "c.example", fax::Secret(std::string_view("pa\xc3\x9f"))));
    const auto held = Held(L"faxclient:WIN-CRD-123-45678@c.example");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_EQ(std::wstring_view(held->UserName), L"WIN-CRD-123-45678");
    ASSERT_EQ(held->CredentialBlobSize, 3 * sizeof(wchar_t));
    EXPECT_EQ(std::wstring_view(reinterpret_cast<const wchar_t*>(held->CredentialBlob), 3),
              L"pa\u00df");
    EXPECT_TRUE(store.Remove(kSerial, "c.example"));
}

TEST(CredentialStore, ACredentialEnteredInWindowsOwnToolsIsRead) {
    // As cmdkey /generic or the control panel keep it: UTF-16 text, other
    // persistence, any user name.
    std::wstring target = L"faxclient:WIN-CRD-123-45678@d.example";
    std::wstring user = L"someone";
    std::wstring text = L"typed-\u5bc6\u7801";
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(text.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    ASSERT_TRUE(CredWriteW(&credential, 0));

    const keyring::PasswordStore store;
    const keyring::Answer read = store.Read(kSerial, "d.example");
    ASSERT_TRUE(read) << read.detail;
    EXPECT_EQ(read.password, std::string_view("typed-\xe5\xaf\x86\xe7\xa0\x81"));
    EXPECT_TRUE(store.Remove(kSerial, "d.example"));
}

}  // namespace
