// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <winhttp.h>

#include <array>

#include "fax/WinHttpErrors.h"
#include "fax/WindowsText.h"

namespace fax {
namespace {

using V = TransportVerdict;

// Worded as the Linux build words libcurl's errors, so a message reads the
// same on both systems. Wine gives Winsock's codes for some socket errors.
constexpr std::array kErrors{
    WinHttpError{ERROR_WINHTTP_CANNOT_CONNECT, V::CannotConnect, "Could not connect to server"},
    WinHttpError{WSAECONNREFUSED, V::CannotConnect,
                 "Could not connect to server: connection refused"},
    WinHttpError{WSAENETUNREACH, V::CannotConnect,
                 "Could not connect to server: network unreachable"},
    WinHttpError{WSAEHOSTUNREACH, V::CannotConnect,
                 "Could not connect to server: host unreachable"},
    WinHttpError{ERROR_WINHTTP_NAME_NOT_RESOLVED, V::CannotConnect, "Could not resolve host name"},
    WinHttpError{ERROR_WINHTTP_TIMEOUT, V::TimedOut, "Timeout was reached"},
    WinHttpError{WSAETIMEDOUT, V::TimedOut, "Timeout was reached"},
    WinHttpError{ERROR_WINHTTP_CONNECTION_ERROR, V::Other, "Connection reset by peer"},
    WinHttpError{WSAECONNRESET, V::Other, "Connection reset by peer"},
    WinHttpError{WSAECONNABORTED, V::Other, "Connection aborted"},
    WinHttpError{ERROR_WINHTTP_INVALID_SERVER_RESPONSE, V::Other, "Weird server reply"},
    WinHttpError{ERROR_WINHTTP_HEADER_COUNT_EXCEEDED, V::NoRoom, "Reply has too many header lines"},
    WinHttpError{ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, V::NoRoom, "Reply header too large"},
    WinHttpError{ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW, V::NoRoom, "Reply too large to drain"},
    WinHttpError{ERROR_NOT_ENOUGH_MEMORY, V::NoRoom, "Out of memory"},
    WinHttpError{ERROR_OUTOFMEMORY, V::NoRoom, "Out of memory"},
    WinHttpError{ERROR_WINHTTP_OPERATION_CANCELLED, V::Other, "Operation cancelled"},
    WinHttpError{ERROR_WINHTTP_OUT_OF_HANDLES, V::Other, "Out of connection handles"},
    WinHttpError{ERROR_WINHTTP_INTERNAL_ERROR, V::Other, "Internal error in the HTTP service"},
    WinHttpError{ERROR_WINHTTP_SHUTDOWN, V::Other, "The HTTP service is shutting down"},
    WinHttpError{ERROR_WINHTTP_INVALID_URL, V::Other, "URL using bad/illegal format"},
    WinHttpError{ERROR_WINHTTP_UNRECOGNIZED_SCHEME, V::Other, "Unsupported protocol"},
    WinHttpError{ERROR_WINHTTP_INCORRECT_HANDLE_STATE, V::Other, "Request in the wrong state"},
    WinHttpError{ERROR_WINHTTP_AUTODETECTION_FAILED, V::CannotConnect,
                 "Could not resolve proxy: automatic detection failed"},
    WinHttpError{ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR, V::CannotConnect,
                 "Could not resolve proxy: the proxy service failed"},
};

// The system's own text for a code the table does not know.
std::string SystemText(DWORD error) {
    // Stays null if FormatMessageW fails, and LocalFree accepts null, so the free below needs no
    // condition.
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of &text. FROM_HMODULE is there because WinHTTP's own messages live
    // in winhttp.dll, not in the system table. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as no arguments are passed for them.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                             FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                         ::GetModuleHandleW(L"winhttp.dll"), error, 0,
                         reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copied into a string of its own before the system's buffer is freed; a length of 0 means no
    // text was found.
    std::string out = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
    ::LocalFree(text);
    // System messages usually end in a full stop and a line break, which would split the phrase
    // from the number added after it: "Access is denied.\r\n" becomes "Access is denied".
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    // Tested after the stripping, so a message made up of nothing but those characters also gets
    // the fallback.
    return out.empty() ? "Unknown error" : out;
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run of the
// program.
std::span<const WinHttpError> WinHttpErrors() noexcept {
    return kErrors;
}

// The table decides both verdict and words, and the number is added either way, so the exact code
// survives even where several share one wording: WSAETIMEDOUT and ERROR_WINHTTP_TIMEOUT differ
// just in their number.
NativeError DescribeWinHttpError(unsigned long code) {
    const std::string number = " (error " + std::to_string(code) + ")";
    // The first match wins, so a second entry for the same code would have no effect.
    for (const WinHttpError& known : kErrors) {
        if (known.code == code) {
            return {known.verdict, std::string(known.words) + number};
        }
    }
    // A code outside the table gets the general verdict whatever its system text says; one that
    // needs a more precise verdict needs an entry in kErrors.
    return {TransportVerdict::Other, SystemText(code) + number};
}

}  // namespace fax
