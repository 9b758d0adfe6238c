// winsock2.h and windows.h first: the other system headers build on their
// types.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <psapi.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "fax/HttpExchange.h"
#include "fax/Memory.h"
#include "fax/ProcessHardening.h"
#include "fax/WinHttpErrors.h"
#include "fax/WindowsText.h"

namespace fax {
namespace {

using Clock = std::chrono::steady_clock;

// What the exchange was given up for.
enum class Closed { No, Stopped, Ceiling, UploadStalled, ReplyLate };

// Total size of a reply's headers, as libcurl bounds them on Linux.
constexpr std::size_t kMaxHeaderBytes = 300 * 1024;
// Wine ignores WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE and grows its buffer
// for as long as headers come; growth past this while they are read ends
// the exchange. 300 KB of headers take a few MB there.
constexpr std::size_t kHeaderMemoryGuard = 32 * 1024 * 1024;

// WinHTTP's time-outs restart with each byte, and under Wine closing a
// request does not end a call blocked in it. So the calls run on a thread of
// their own and the caller keeps the clock: when the exchange must end it
// closes the request (which ends the call on Windows) and returns at once.
// The thread then touches nothing of the caller's and ends when WinHTTP lets
// it; this state, shared by both, lives until the last of them is done.
struct Shared {
    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() {
        for (HINTERNET handle : {requestClosed ? nullptr : request, connection, session}) {
            if (handle != nullptr) {
                ::WinHttpCloseHandle(handle);
            }
        }
    }
    std::mutex mutex;
    std::condition_variable changed;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    bool requestClosed = false;
    std::wstring headers;
    // Set by the caller once it has given up: the thread must no longer use
    // the body or the progress function, which are the caller's.
    bool abandoned = false;
    // Set by the thread.
    bool done = false;
    DWORD error = ERROR_SUCCESS;
    long status = 0;
    std::string reply;
    bool replyTooLarge = false;
    std::string refused;  // why a reply that ended is not taken
    Clock::time_point movedAt;
    std::optional<Clock::time_point> sentAt;
    bool headersDone = false;
};

// The process's memory in use: the working set, which Wine fills from the
// Unix process's resident size (its PrivateUsage stays near zero).
std::size_t MemoryInUse() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return counters.WorkingSetSize;
}

bool SameAddress(const sockaddr_storage& a, const SOCKADDR_STORAGE& b) {
    if (a.ss_family != b.ss_family) {
        return false;
    }
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port &&
               std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// Shuts down the socket under the request, found by its two addresses among
// the process's handles. Closing the request ends a WinHTTP call on
// Windows; under Wine the call goes on in recv for as long as the peer
// sends, and only the end of its connection ends it.
void ShutDownConnection(HINTERNET request) {
    WINHTTP_CONNECTION_INFO info{};
    info.cbSize = sizeof info;
    DWORD size = sizeof info;
    if (!::WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size)) {
        return;  // no connection (yet, or any more)
    }
    // Handle values are multiples of 4; a small process's stay low.
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const auto socket = static_cast<SOCKET>(value);
        sockaddr_storage local{};
        sockaddr_storage remote{};
        int localSize = sizeof local;
        int remoteSize = sizeof remote;
        if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            SameAddress(local, info.LocalAddress) &&
            ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteSize) == 0 &&
            SameAddress(remote, info.RemoteAddress)) {
            ::shutdown(socket, SD_BOTH);
            return;
        }
    }
}

HttpFailure Failed(SendError error, std::string reason, long status = 0) {
    return HttpFailure{error, std::move(reason), status, {}};
}

// The failure for a request the watcher closed, or for WinHTTP's `error`.
HttpFailure Classify(Closed closed, DWORD error, const Endpoint& endpoint, std::size_t bodySize,
                     long status) {
    switch (closed) {
        case Closed::Stopped:
            return TransportFailure(TransportVerdict::Stopped, endpoint, bodySize, {}, status);
        case Closed::Ceiling:
            return TransportFailure(TransportVerdict::Ceiling, endpoint, bodySize, {}, status);
        case Closed::UploadStalled:
            return TransportFailure(TransportVerdict::UploadStalled, endpoint, bodySize, {},
                                    status);
        case Closed::ReplyLate:
            return TransportFailure(TransportVerdict::ReplyLate, endpoint, bodySize, {}, status);
        case Closed::No:
            break;
    }
    const NativeError native = DescribeWinHttpError(error);
    return TransportFailure(native.verdict, endpoint, bodySize, native.detail, status);
}

int Milliseconds(std::chrono::milliseconds value) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 1, INT_MAX));
}

// The reply's Content-Length, when it has one that is a number.
std::optional<std::uint64_t> ContentLength(HINTERNET request) {
    wchar_t text[32];
    DWORD size = sizeof text;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                               text, &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const std::size_t count = size / sizeof(wchar_t);
    if (count == 0 || count > 19) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return std::nullopt;
        }
        length = length * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    }
    return length;
}

// WinHTTP's calls of one exchange, on the thread of their own: ERROR_SUCCESS
// with the reply in `shared`, or the error of the call that failed (or
// ERROR_CANCELLED when the caller gave up, or the reply is refused).
DWORD Exchange(Shared& shared, const FormBody& body, const ProgressFn& progress) {
    HINTERNET request = shared.request;
    const std::size_t total = body.Size();
    if (!::WinHttpSendRequest(request, shared.headers.c_str(), static_cast<DWORD>(-1L),
                              WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(total), 0)) {
        return ::GetLastError();
    }
    FormBody::Reader reader(body);
    // Large writes, as libcurl gets: each write is a call into WinHTTP.
    constexpr std::size_t kStep = 512 * 1024;
    std::vector<char> chunk(std::min(std::max<std::size_t>(total, 1), kStep));
    // The chunks hold the signed request.
    const auto wipe = [&] { SecureZero(chunk.data(), chunk.size()); };
    std::uint64_t sent = 0;
    while (sent < total) {
        std::size_t got = 0;
        {
            const std::lock_guard lock(shared.mutex);
            if (shared.abandoned) {
                wipe();
                return ERROR_CANCELLED;
            }
            got = reader.Read(chunk.data(), chunk.size());
        }
        if (got == 0) {
            break;
        }
        DWORD wrote = 0;
        if (!::WinHttpWriteData(request, chunk.data(), static_cast<DWORD>(got), &wrote)) {
            const DWORD error = ::GetLastError();
            wipe();
            return error;
        }
        sent += got;
        const std::lock_guard lock(shared.mutex);
        if (shared.abandoned) {
            wipe();
            return ERROR_CANCELLED;
        }
        shared.movedAt = Clock::now();
        if (progress) {
            progress(sent, total);
        }
    }
    wipe();
    {
        const std::lock_guard lock(shared.mutex);
        shared.sentAt = Clock::now();
    }
    shared.changed.notify_all();
    DWORD code = 0;
    for (int round = 0;; ++round) {
        if (!::WinHttpReceiveResponse(request, nullptr)) {
            return ::GetLastError();
        }
        DWORD size = sizeof code;
        if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                                   WINHTTP_NO_HEADER_INDEX)) {
            return ::GetLastError();
        }
        if (code < 100 || code >= 200 || code == 101) {
            break;
        }
        // Windows reads past interim replies itself. Wine's WinHTTP fails on
        // "100 Continue" and takes any other 1xx as the final reply; asked
        // again, it gives the same one.
        if (round > 0) {
            const std::lock_guard lock(shared.mutex);
            shared.refused = "its reply is an interim response (status " + std::to_string(code) +
                             ") that WinHTTP does not read past";
            return ERROR_CANCELLED;
        }
    }
    DWORD headerSize = 0;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &headerSize, WINHTTP_NO_HEADER_INDEX);
    if (headerSize / sizeof(wchar_t) > kMaxHeaderBytes) {
        return ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    }
    const std::optional<std::uint64_t> length = ContentLength(request);
    wchar_t coding[16] = {};
    DWORD codingSize = sizeof coding;
    const bool chunked = ::WinHttpQueryHeaders(request, WINHTTP_QUERY_TRANSFER_ENCODING,
                                               WINHTTP_HEADER_NAME_BY_INDEX, coding, &codingSize,
                                               WINHTTP_NO_HEADER_INDEX) &&
                         _wcsicmp(coding, L"chunked") == 0;
    {
        const std::lock_guard lock(shared.mutex);
        shared.headersDone = true;
        shared.status = static_cast<long>(code);
        // Wine's WinHTTP takes the end of the connection for the end of a
        // chunked reply wherever it comes, and nothing tells a cut one from
        // a whole one; a server that keeps to HTTP/1.0 sends no chunks.
        if (chunked) {
            shared.refused =
                "its reply came in chunks, which a reply to an HTTP/1.0 request may not use";
            return ERROR_CANCELLED;
        }
    }
    char buffer[16 * 1024];
    while (true) {
        DWORD got = 0;
        if (!::WinHttpReadData(request, buffer, sizeof buffer, &got)) {
            return ::GetLastError();
        }
        const std::lock_guard lock(shared.mutex);
        if (shared.abandoned) {
            return ERROR_CANCELLED;
        }
        if (got == 0) {
            break;
        }
        if (shared.reply.size() + got > kMaxReplyBytes) {
            shared.replyTooLarge = true;
            return ERROR_CANCELLED;
        }
        shared.reply.append(buffer, got);
    }
    // WinHTTP ends a reply cut short of its Content-Length as if whole.
    if (length && shared.reply.size() < *length) {
        const std::lock_guard lock(shared.mutex);
        shared.refused = "transfer closed with " + std::to_string(*length - shared.reply.size()) +
                         " bytes remaining to read";
        return ERROR_CANCELLED;
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool InitHttpTransport() noexcept {
    // WinHTTP needs no set-up; its buffers are the system's.
    return true;
}

Expected<HttpReply, HttpFailure> PostBodyOrThrow(const Endpoint& endpoint, std::string_view path,
                                                 std::span<const std::string> headerLines,
                                                 const FormBody& body, const ProgressFn& progress) {
    const std::size_t total = body.Size();
    if (total > 0xFFFFFFFFu) {
        return Unexpected(Failed(SendError::Other, "the request is larger than 4 GiB"));
    }
    const auto shared = std::make_shared<Shared>();
    for (const std::string& line : headerLines) {
        shared->headers += WideFromUtf8(line);
        shared->headers += L"\r\n";
    }
    // The system's WinHTTP proxy settings (netsh winhttp), as a Windows
    // service program takes them.
    shared->session = ::WinHttpOpen(L"faxclient", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (shared->session == nullptr) {
        return Unexpected(Classify(Closed::No, ::GetLastError(), endpoint, total, 0));
    }
    const int connectMs = Milliseconds(endpoint.connectTimeout);
    const int replyMs = Milliseconds(endpoint.replyTimeout);
    ::WinHttpSetTimeouts(shared->session, connectMs, connectMs, replyMs, replyMs);
    shared->connection =
        ::WinHttpConnect(shared->session, WideFromUtf8(endpoint.host).c_str(), endpoint.port, 0);
    if (shared->connection == nullptr) {
        return Unexpected(Classify(Closed::No, ::GetLastError(), endpoint, total, 0));
    }
    shared->request =
        ::WinHttpOpenRequest(shared->connection, L"POST", WideFromUtf8(path).c_str(), L"HTTP/1.0",
                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (shared->request == nullptr) {
        return Unexpected(Classify(Closed::No, ::GetLastError(), endpoint, total, 0));
    }
    HINTERNET request = shared->request;
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
    // Not bounded by WinHttpSetTimeouts under Wine, and infinite there by
    // default.
    DWORD headersWait = static_cast<DWORD>(replyMs);
    ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersWait,
                       sizeof headersWait);
    DWORD headerLimit = kMaxHeaderBytes;
    ::WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &headerLimit,
                       sizeof headerLimit);

    const Clock::time_point deadline = Clock::now() + SendCeiling(endpoint, total);
    shared->movedAt = Clock::now();
    std::thread([shared, &body, &progress] {
        DWORD error = ERROR_NOT_ENOUGH_MEMORY;
        try {
            error = Exchange(*shared, body, progress);
        } catch (...) {
        }
        {
            const std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->error = error;
        }
        shared->changed.notify_all();
    }).detach();

    const std::size_t memoryAtStart = MemoryInUse();
    std::unique_lock lock(shared->mutex);
    Closed closed = Closed::No;
    bool headersTooLarge = false;
    while (!shared->done) {
        shared->changed.wait_for(lock, std::chrono::milliseconds(250));
        if (shared->done) {
            break;
        }
        const Clock::time_point now = Clock::now();
        if (!shared->sentAt && endpoint.stop != nullptr && endpoint.stop->load()) {
            closed = Closed::Stopped;
        } else if (now > deadline) {
            closed = Closed::Ceiling;
        } else if (!shared->sentAt &&
                   now - shared->movedAt > endpoint.replyTimeout + endpoint.connectTimeout) {
            closed = Closed::UploadStalled;
        } else if (shared->sentAt && now - *shared->sentAt > endpoint.replyTimeout) {
            closed = Closed::ReplyLate;
        } else if (shared->sentAt && !shared->headersDone &&
                   MemoryInUse() > memoryAtStart + kHeaderMemoryGuard) {
            headersTooLarge = true;
        }
        if (closed != Closed::No || headersTooLarge) {
            break;
        }
    }
    const long status = shared->status;
    headersTooLarge =
        headersTooLarge || (shared->done && shared->error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
    if (!shared->done) {
        // Given up: the thread is told to use nothing of the caller's, and
        // WinHTTP's call is ended (outside the lock, which the thread takes).
        shared->abandoned = true;
        shared->requestClosed = true;
        lock.unlock();
        ShutDownConnection(request);
        ::WinHttpCloseHandle(request);
    }
    if (headersTooLarge) {
        // As libcurl words it on Linux.
        return Unexpected(TransportFailure(
            TransportVerdict::Other, endpoint, total,
            "Too large response headers: more than " + std::to_string(kMaxHeaderBytes) + " bytes",
            status));
    }
    if (closed != Closed::No) {
        return Unexpected(Classify(closed, ERROR_SUCCESS, endpoint, total, status));
    }
    if (shared->error == ERROR_SUCCESS) {
        return HttpReply{status, std::move(shared->reply)};
    }
    if (shared->replyTooLarge) {
        return Unexpected(
            TransportFailure(TransportVerdict::ReplyTooLarge, endpoint, total, {}, status));
    }
    if (!shared->refused.empty()) {
        return Unexpected(
            TransportFailure(TransportVerdict::Other, endpoint, total, shared->refused, status));
    }
    return Unexpected(Classify(Closed::No, shared->error, endpoint, total, status));
}

}  // namespace fax
