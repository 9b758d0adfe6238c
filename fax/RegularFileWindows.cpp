// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fax/RegularFile.h"
#include "fax/WindowsText.h"

namespace fax {

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), wide);
    return out;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

int ErrnoOfWindowsError(unsigned long error) noexcept {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

namespace {

HANDLE HandleOf(NativeFile file) {
    return reinterpret_cast<HANDLE>(file);
}

std::int64_t ModifiedOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// The current user's SID, owned by the returned buffer.
std::vector<unsigned char> CurrentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool ok = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    if (!ok) {
        return {};
    }
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(::GetLengthSid(sid));
    ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

bool IsSystemOrAdmins(PSID sid) {
    return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Whether the file's owner is the current user, the system or the
// administrators (as OpenSSH for Windows judges its own files).
bool OwnedByCurrentUser(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    const std::vector<unsigned char> user = CurrentUser();
    return owner != nullptr &&
           ((!user.empty() && ::EqualSid(owner, const_cast<unsigned char*>(user.data()))) ||
            IsSystemOrAdmins(owner));
}

// Whether the file's DACL lets anyone but its owner, the current user and
// the system read or change it. No DACL at all grants everyone everything.
bool GrantsOthers(HANDLE file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                          nullptr, &descriptor) != ERROR_SUCCESS) {
        return true;
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    if (dacl == nullptr) {
        return true;
    }
    const std::vector<unsigned char> user = CurrentUser();
    if (user.empty()) {
        return true;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) {
            return true;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;  // denials take nothing away from the owner's rule
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = &allowed->SidStart;
        if (::EqualSid(sid, const_cast<unsigned char*>(user.data())) || IsSystemOrAdmins(sid)) {
            continue;
        }
        if ((allowed->Mask & (FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ |
                              GENERIC_WRITE | GENERIC_ALL)) != 0) {
            return true;
        }
    }
    return false;
}

// A security descriptor whose protected DACL grants only the current user
// full control (passed on to what a folder holds, for a folder).
Expected<std::unique_ptr<void, LocalFreeDeleter>, int> OwnerOnlyDescriptor(bool folder) {
    const std::vector<unsigned char> user = CurrentUser();
    LPWSTR sidText = nullptr;
    if (user.empty() ||
        !::ConvertSidToStringSidW(const_cast<unsigned char*>(user.data()), &sidText)) {
        return Unexpected(EACCES);
    }
    const std::wstring sddl =
        std::wstring(folder ? L"D:P(A;OICI;FA;;;" : L"D:P(A;;FA;;;") + sidText + L")";
    ::LocalFree(sidText);
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &made, nullptr)) {
        return Unexpected(ErrnoOfWindowsError(::GetLastError()));
    }
    return std::unique_ptr<void, LocalFreeDeleter>(made);
}

// Whether Windows takes `path` for a device, not a file: a \\.\ path, or a
// last part named CON, PRN, AUX, NUL, COM1-9 or LPT1-9 (an extension or
// blanks after the name change nothing), which opens the device in any folder.
bool NamesDevice(std::wstring_view path) {
    if (path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') &&
        (path[1] == L'\\' || path[1] == L'/') && path[2] == L'.' &&
        (path[3] == L'\\' || path[3] == L'/')) {
        return true;
    }
    if (path.starts_with(LR"(\\?\)")) {
        return false;  // taken as written: no part of it names a device
    }
    const std::size_t slash = path.find_last_of(L"\\/:");
    std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') {
        name.remove_suffix(1);
    }
    std::wstring upper(name);
    for (wchar_t& c : upper) {
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    }
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" ||
        upper == L"CONIN$" || upper == L"CONOUT$") {
        return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, the superscript digits too.
    return upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
           ((upper[3] >= L'1' && upper[3] <= L'9') || upper[3] == L'\u00B9' ||
            upper[3] == L'\u00B2' || upper[3] == L'\u00B3');
}

}  // namespace

Expected<void, int> MakeOwnerOnly(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (NamesDevice(wide)) {
        return Unexpected(ENODEV);
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Unexpected(ErrnoOfWindowsError(::GetLastError()));
    }
    Expected<std::unique_ptr<void, LocalFreeDeleter>, int> descriptor =
        OwnerOnlyDescriptor((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    if (!descriptor) {
        return Unexpected(descriptor.error());
    }
    // The descriptor's DACL is marked protected ("D:P"): the folder's
    // inherited entries no longer apply.
    if (!::SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor->get())) {
        return Unexpected(ErrnoOfWindowsError(::GetLastError()));
    }
    return {};
}

std::int64_t ReadFromFile(NativeFile file, void* buffer, std::size_t count) {
    // ReadFile takes at most 4 GiB - 1 per call.
    const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(HandleOf(file), buffer, want, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
            return 0;
        }
        errno = ErrnoOfWindowsError(error);
        return -1;
    }
    return got;
}

Expected<RegularFile, FileProblem> RegularFile::Open(const std::string& path) {
    // A device is not opened at all: a serial port or a disk may block,
    // answer or need rights, and none of them is a file.
    if (NamesDevice(WideFromUtf8(path))) {
        return Unexpected(FileProblem{FileProblem::Step::NotRegular, 0});
    }
    // Others may go on reading and writing it; a change shows in the check
    // after the read.
    const HANDLE handle =
        ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | READ_CONTROL,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened without backup semantics: say what it is.
        const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return Unexpected(FileProblem{FileProblem::Step::NotRegular, EISDIR});
        }
        return Unexpected(FileProblem{FileProblem::Step::Open, ErrnoOfWindowsError(error)});
    }
    RegularFile file(reinterpret_cast<NativeFile>(handle), 0, 0, false);
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return Unexpected(FileProblem{FileProblem::Step::NotRegular, 0});
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return Unexpected(
            FileProblem{FileProblem::Step::Status, ErrnoOfWindowsError(::GetLastError())});
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unexpected(FileProblem{FileProblem::Step::NotRegular, EISDIR});
    }
    file.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.modified_ = ModifiedOf(info.ftLastWriteTime);
    file.openToOthers_ = GrantsOthers(handle);
    file.ownedByUser_ = OwnedByCurrentUser(handle);
    return file;
}

bool RegularFile::ChangedSinceOpened() const noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(HandleOf(file_), &info)) {
        return true;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return size != size_ || ModifiedOf(info.ftLastWriteTime) != modified_;
}

void RegularFile::AdviseSequential() const noexcept {
    // Asked for at open (FILE_FLAG_SEQUENTIAL_SCAN).
}

void RegularFile::Close() noexcept {
    if (file_ != -1) {
        ::CloseHandle(HandleOf(file_));
        file_ = -1;
    }
}

OwnerOnlyWords OwnerOnlyAdvice(const std::string& quotedPath) {
    return {"its access list should grant only you (and the system)",
            "Fix it with: icacls " + quotedPath + " /inheritance:r /grant:r \"%USERNAME%\":F"};
}

Expected<void, int> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                          bool ownerOnly) {
    const std::wstring target = WideFromUtf8(path);
    const std::wstring temporary = target + L".new";
    // The bytes would go to the device (NUL takes them and keeps nothing).
    if (NamesDevice(target)) {
        return Unexpected(ENODEV);
    }
    // Owner-only: a DACL with one entry, full control for the current user,
    // not inherited from the folder.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    std::unique_ptr<void, LocalFreeDeleter> descriptor;
    if (ownerOnly) {
        Expected<std::unique_ptr<void, LocalFreeDeleter>, int> made = OwnerOnlyDescriptor(false);
        if (!made) {
            return Unexpected(made.error());
        }
        descriptor = std::move(*made);
        attributes.lpSecurityDescriptor = descriptor.get();
    }
    const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Unexpected(ErrnoOfWindowsError(::GetLastError()));
    }
    const auto fail = [&](DWORD error) -> Expected<void, int> {
        ::CloseHandle(handle);
        ::DeleteFileW(temporary.c_str());
        return Unexpected(ErrnoOfWindowsError(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD step = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!::WriteFile(handle, bytes.data() + done, step, &wrote, nullptr)) {
            return fail(::GetLastError());
        }
        done += wrote;
    }
    if (!::FlushFileBuffers(handle)) {
        return fail(::GetLastError());
    }
    ::CloseHandle(handle);
    // ReplaceFileW keeps the old file's identity and its ACL, so an
    // owner-only file is moved in with its own DACL instead; a first write
    // has nothing to replace either way.
    const bool replaced = (!ownerOnly && ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                                        REPLACEFILE_IGNORE_MERGE_ERRORS |
                                                            REPLACEFILE_IGNORE_ACL_ERRORS,
                                                        nullptr, nullptr)) ||
                          ::MoveFileExW(temporary.c_str(), target.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return Unexpected(ErrnoOfWindowsError(error));
    }
    return {};
}

}  // namespace fax
