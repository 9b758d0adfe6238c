#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include <new>

#include "fax/Memory.h"
#include "fax/ProcessHardening.h"

namespace fax {

PageRun MapPages(std::size_t size, std::size_t) {
    // Windows places a run on its own 64 KiB boundary; large pages need a
    // privilege users lack, so plain pages.
    void* start = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (start == nullptr) {
        throw std::bad_alloc();
    }
    return PageRun{start, size, false};
}

void ReleasePages(const PageRun& run) noexcept {
    ::VirtualFree(run.start, 0, MEM_RELEASE);
}

void SecureZero(void* bytes, std::size_t size) noexcept {
    ::SecureZeroMemory(bytes, size);
}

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

std::size_t UsableProcessors() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
        return 1;
    }
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
}

}  // namespace fax
