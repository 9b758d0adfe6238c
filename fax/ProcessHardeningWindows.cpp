#include <windows.h>

#include <cstring>

#include "fax/ProcessHardening.h"

namespace fax {

bool DisableCoreDumps() noexcept {
    // No fault dialog, and Windows Error Reporting leaves this program out:
    // it writes no dump that could hold the password or the digest.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    wchar_t self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return false;
    }
    // Looked up at run time: mingw-w64's werapi.h does not compile.
    const HMODULE wer = ::LoadLibraryW(L"wer.dll");
    const FARPROC found =
        wer != nullptr ? ::GetProcAddress(wer, "WerAddExcludedApplication") : nullptr;
    if (found == nullptr) {
        return false;
    }
    using ExcludeFn = HRESULT(WINAPI*)(PCWSTR, BOOL);
    ExcludeFn exclude = nullptr;
    std::memcpy(&exclude, &found, sizeof exclude);
    return exclude(self, FALSE) == S_OK;
}

}  // namespace fax
