#pragma once
// One HTTP/1.0 POST of a body with the caller's header lines, and its reply
// as it came: the transport under the fax send and the contract's other
// calls. libcurl carries it on Linux (HttpExchange.cpp), WinHTTP on Windows
// (HttpExchangeWindows.cpp).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fax/Expected.h"
#include "fax/FormBody.h"

namespace fax {

/// Where and how long. The defaults are the gateway's own: port 8060 and
/// 60 s for connecting and for each wait for data.
struct Endpoint {
    std::string host;
    std::uint16_t port = 8060;
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::milliseconds replyTimeout{60000};
    /// Slowest average upload a send is given time for (bytes per second).
    std::uint32_t minUploadRate = 16 * 1024;
    /// When set, turning it true stops a send whose body is not yet wholly
    /// handed to the connection: the connection is closed (the peer gets
    /// fewer bytes than Content-Length) and the send fails with
    /// SendError::Cancelled. Once the whole body is sent it has no effect, as
    /// the gateway may have the fax: the send ends by the answer or a
    /// time-out. It is looked at whenever data moves and at least about once
    /// a second. Not owned; it must outlive the send.
    const std::atomic<bool>* stop = nullptr;
};

/// The longest one send of a body of `bodyBytes` may take, whatever the peer
/// does: connectTimeout + the body at minUploadRate + replyTimeout.
inline std::chrono::milliseconds SendCeiling(const Endpoint& endpoint, std::uint64_t bodyBytes) {
    const std::uint64_t rate = endpoint.minUploadRate > 0 ? endpoint.minUploadRate : 1;
    const auto upload = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        bodyBytes / rate * 1000 + bodyBytes % rate * 1000 / rate));
    return endpoint.connectTimeout + upload + endpoint.replyTimeout;
}

/// Largest reply body accepted; a longer one is a failure, never a bigger buffer.
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

/// Why a send produced no answer.
enum class SendError {
    None,           ///< no failure (for callers that keep a kind beside a result)
    Connect,        ///< no connection (refused, unreachable, name not found)
    Timeout,        ///< connecting or waiting for data took too long
    HttpStatus,     ///< the final status was outside 200-299
    NoAnswer,       ///< the reply held no answer line
    ReplyTooLarge,  ///< the reply exceeded kMaxReplyBytes
    Cancelled,      ///< stopped through Endpoint::stop before the whole body was sent
    Other,          ///< anything else (the reason says what)
};

/// A send (or any HTTP exchange, fax/HttpExchange.h) that produced no
/// answer, and why.
struct SendFailure {
    SendError kind = SendError::Other;
    std::string reason;   ///< one line for people; never holds a secret
    long httpStatus = 0;  ///< final status, 0 if none came
    /// For HttpStatus and NoAnswer: the reply's body as it came (at most
    /// kMaxReplyBytes). It may echo the request, digest included: show
    /// people only its ReplyExcerpt (fax/ReplyExcerpt.h).
    std::string reply;
};

/// Upload progress: bytes of the body sent so far and the body's total.
using ProgressFn = std::function<void(std::uint64_t sent, std::uint64_t total)>;

/// A finished exchange: the final status (any) and the reply body.
struct HttpReply {
    long status = 0;
    std::string body;  ///< at most kMaxReplyBytes
};

/// Why an exchange did not finish: a SendFailure whose kind is never
/// HttpStatus or NoAnswer (those are the caller's verdicts on a reply).
using HttpFailure = SendFailure;

/// The never-throw edge of a send or exchange: what `work()` returns, or,
/// should it throw, a failure of kind Other whose reason is the exception's
/// text (empty when even that cannot be had).
template <class T, class Work>
Expected<T, SendFailure> FailureOnThrow(const Work& work) noexcept {
    try {
        return work();
    } catch (const std::exception& error) {
        try {
            return Unexpected(SendFailure{SendError::Other, error.what(), 0, {}});
        } catch (...) {
        }
    } catch (...) {
    }
    return Unexpected(SendFailure{});
}

/// Prepares the system's HTTP transport once for the whole process: libcurl
/// on Linux, with memory functions that overwrite every block with zeros
/// before it goes back to the system (its upload buffer held the signed
/// request); nothing for WinHTTP. Call early in main(), before any exchange;
/// later calls only repeat the first one's result: whether it is ready.
bool InitHttpTransport() noexcept;

/// Why an exchange did not finish, as every system's transport sees it. The
/// backends decide the verdict and hand over only their own detail; the
/// reason is worded once, by TransportFailure.
enum class TransportVerdict {
    Stopped,        ///< Endpoint::stop before the whole body was sent
    Ceiling,        ///< the whole exchange ran past SendCeiling
    UploadStalled,  ///< the peer took none of the body for replyTimeout
    ReplyLate,      ///< no complete reply within replyTimeout after the body
    ReplyTooLarge,  ///< the reply went past kMaxReplyBytes
    TimedOut,       ///< the system's own time-out (connecting or waiting)
    CannotConnect,  ///< refused, unreachable or the name not found
    NoRoom,         ///< the reply could not be taken in (a header too large, or no memory)
    Other,          ///< anything else
};

/// The failure for `verdict` in the exchange with `endpoint` of a body of
/// `bodyBytes`: its SendError kind and one line for people, which ends with
/// `detail` (the system's own words) for TimedOut, CannotConnect and Other.
HttpFailure TransportFailure(TransportVerdict verdict, const Endpoint& endpoint,
                             std::uint64_t bodyBytes, const std::string& detail, long status);

/// "host:port" of `endpoint`, as the reasons name it.
std::string Authority(const Endpoint& endpoint);

/// Posts `body` to http://host:port + `path` with the header lines
/// `headers` ("Name: value", the content type among them) under the same
/// rules as PostFaxForm: no redirects, no protocol but http, the same time
/// limits and reply cap. Any final status is a finished exchange. Never
/// throws: every failure, running out of memory included, is an HttpFailure.
Expected<HttpReply, HttpFailure> PostBody(const Endpoint& endpoint, std::string_view path,
                                          std::span<const std::string> headers,
                                          const FormBody& body,
                                          const ProgressFn& progress = {}) noexcept;

/// The system's exchange behind PostBody: libcurl (HttpExchange.cpp) or
/// WinHTTP (HttpExchangeWindows.cpp). It may throw (out of memory);
/// PostBody turns that into a failure.
Expected<HttpReply, HttpFailure> PostBodyOrThrow(const Endpoint& endpoint, std::string_view path,
                                                 std::span<const std::string> headers,
                                                 const FormBody& body, const ProgressFn& progress);

}  // namespace fax
