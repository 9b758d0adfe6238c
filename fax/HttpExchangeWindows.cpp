// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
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

// What the watcher closed the request for.
enum class Closed { No, Stopped, Ceiling, UploadStalled, ReplyLate };

class Handle {
  public:
    explicit Handle(HINTERNET handle = nullptr) noexcept : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr) {
            ::WinHttpCloseHandle(handle_);
        }
    }
    HINTERNET Get() const noexcept { return handle_; }
    HINTERNET Release() noexcept { return std::exchange(handle_, nullptr); }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

  private:
    HINTERNET handle_;
};

// A thread that closes the request when the exchange must end while WinHTTP
// waits inside a call: closing the handle is the one way to cancel a
// synchronous call. It looks four times a second.
class Watcher {
  public:
    Watcher(HINTERNET request, const Endpoint& endpoint, Clock::time_point deadline)
        : request_(request), endpoint_(endpoint), deadline_(deadline), movedAt_(Clock::now()) {
        thread_ = std::thread([this] { Run(); });
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher() { Finish(); }

    void Moved(bool bodySent) {
        const std::lock_guard lock(mutex_);
        movedAt_ = Clock::now();
        if (bodySent && !sentAt_) {
            sentAt_ = movedAt_;
        }
    }
    // Stops the thread; whether it closed the request (then it owns that).
    Closed Finish() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return closed_;
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            wake_.wait_for(lock, std::chrono::milliseconds(250));
            if (done_) {
                return;
            }
            const Clock::time_point now = Clock::now();
            Closed why = Closed::No;
            if (!sentAt_ && endpoint_.stop != nullptr && endpoint_.stop->load()) {
                why = Closed::Stopped;
            } else if (now > deadline_) {
                why = Closed::Ceiling;
            } else if (!sentAt_ &&
                       now - movedAt_ > endpoint_.replyTimeout + endpoint_.connectTimeout) {
                why = Closed::UploadStalled;
            } else if (sentAt_ && now - *sentAt_ > endpoint_.replyTimeout) {
                why = Closed::ReplyLate;
            }
            if (why != Closed::No) {
                closed_ = why;
                ::WinHttpCloseHandle(request_);
                return;
            }
        }
    }

    HINTERNET request_;
    const Endpoint& endpoint_;
    Clock::time_point deadline_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    Clock::time_point movedAt_;
    std::optional<Clock::time_point> sentAt_;
    Closed closed_ = Closed::No;
    std::thread thread_;
};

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

}  // namespace

bool InitHttpTransport() noexcept {
    // WinHTTP needs no set-up; its buffers are the system's.
    return true;
}

Expected<HttpReply, HttpFailure> PostBodyOrThrow(const Endpoint& endpoint, std::string_view path,
                                                 std::span<const std::string> headerLines,
                                                 const FormBody& body, const ProgressFn& progress) {
    // The system's WinHTTP proxy settings (netsh winhttp), as a Windows
    // service program takes them.
    const Handle session(::WinHttpOpen(L"faxclient", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return Unexpected(Classify(Closed::No, ::GetLastError(), endpoint, body.Size(), 0));
    }
    const int connectMs = Milliseconds(endpoint.connectTimeout);
    const int replyMs = Milliseconds(endpoint.replyTimeout);
    ::WinHttpSetTimeouts(session.Get(), connectMs, connectMs, replyMs, replyMs);
    const Handle connection(
        ::WinHttpConnect(session.Get(), WideFromUtf8(endpoint.host).c_str(), endpoint.port, 0));
    if (!connection) {
        return Unexpected(Classify(Closed::No, ::GetLastError(), endpoint, body.Size(), 0));
    }
    Handle request(::WinHttpOpenRequest(connection.Get(), L"POST", WideFromUtf8(path).c_str(),
                                        L"HTTP/1.0", WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) {
        return Unexpected(Classify(Closed::No, ::GetLastError(), endpoint, body.Size(), 0));
    }
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                       sizeof noRedirects);
    // Not bounded by WinHttpSetTimeouts under Wine, and infinite there by default.
    DWORD headersWait = static_cast<DWORD>(replyMs);
    ::WinHttpSetOption(request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersWait,
                       sizeof headersWait);

    std::wstring headers;
    for (const std::string& line : headerLines) {
        headers += WideFromUtf8(line);
        headers += L"\r\n";
    }
    const std::size_t total = body.Size();
    if (total > 0xFFFFFFFFu) {
        return Unexpected(Failed(SendError::Other, "the request is larger than 4 GiB"));
    }

    Watcher watcher(request.Get(), endpoint, Clock::now() + SendCeiling(endpoint, total));
    long status = 0;
    DWORD error = ERROR_SUCCESS;
    std::string reply;
    bool replyTooLarge = false;
    bool stoppedHere = false;
    const auto run = [&]() -> bool {
        if (!::WinHttpSendRequest(request.Get(), headers.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(total), 0)) {
            return false;
        }
        FormBody::Reader reader(body);
        constexpr std::size_t kStep = 64 * 1024;
        std::vector<char> chunk(std::min(std::max<std::size_t>(total, 1), kStep));
        std::uint64_t sent = 0;
        while (sent < total) {
            if (endpoint.stop != nullptr && endpoint.stop->load()) {
                stoppedHere = true;
                return false;
            }
            const std::size_t got = reader.Read(chunk.data(), chunk.size());
            if (got == 0) {
                break;
            }
            DWORD wrote = 0;
            if (!::WinHttpWriteData(request.Get(), chunk.data(), static_cast<DWORD>(got), &wrote)) {
                return false;
            }
            sent += got;
            watcher.Moved(sent >= total);
            if (progress) {
                progress(sent, total);
            }
        }
        // The chunks held the signed request.
        SecureZero(chunk.data(), chunk.size());
        watcher.Moved(true);
        if (!::WinHttpReceiveResponse(request.Get(), nullptr)) {
            return false;
        }
        DWORD code = 0;
        DWORD size = sizeof code;
        if (!::WinHttpQueryHeaders(
                request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
            return false;
        }
        status = static_cast<long>(code);
        char buffer[16 * 1024];
        while (true) {
            DWORD got = 0;
            if (!::WinHttpReadData(request.Get(), buffer, sizeof buffer, &got)) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            if (reply.size() + got > kMaxReplyBytes) {
                replyTooLarge = true;
                return false;
            }
            reply.append(buffer, got);
        }
    };
    const bool finished = run();
    if (!finished) {
        error = ::GetLastError();
    }
    const Closed closed = watcher.Finish();
    if (closed != Closed::No) {
        (void)request.Release();  // the watcher closed it
    }
    if (finished && closed == Closed::No) {
        return HttpReply{status, std::move(reply)};
    }
    if (stoppedHere) {
        return Unexpected(Classify(Closed::Stopped, error, endpoint, total, status));
    }
    if (replyTooLarge) {
        return Unexpected(
            TransportFailure(TransportVerdict::ReplyTooLarge, endpoint, total, {}, status));
    }
    return Unexpected(Classify(closed, error, endpoint, total, status));
}

}  // namespace fax
