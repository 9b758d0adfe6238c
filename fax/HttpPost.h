#pragma once
// The HTTP layer of a send: one HTTP/1.0 form POST to the gateway and the
// answer taken from its reply.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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

/// Path of the operation on the gateway.
inline constexpr std::string_view kFaxSendPath = "/webservice.asmx/mdFaxSend";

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

/// ReplyText (the answer, which may be empty) or why there is none.
using SendResult = Expected<std::string, SendFailure>;

/// Upload progress: bytes of the body sent so far and the body's total.
using ProgressFn = std::function<void(std::uint64_t sent, std::uint64_t total)>;

/// Posts the body as HTTP/1.0 to http://host:port/webservice.asmx/mdFaxSend
/// and extracts the answer for the namespace. Redirects are not followed and
/// any final status outside 200-299 fails. Time limits: connectTimeout to
/// connect; no data moving either way for replyTimeout fails; the upload
/// fails once the peer has taken none of it for replyTimeout, whatever the
/// peer sends meanwhile; once the body is sent the whole reply must arrive
/// within replyTimeout; and the whole exchange ends by SendCeiling() (each
/// bound is checked at least about once a second, so it may be passed by up
/// to a second). Never throws: every failure, including running out of
/// memory, ends in a SendFailure.
SendResult PostFaxForm(const Endpoint& endpoint, std::string_view serviceNamespace,
                       const FormBody& body, const ProgressFn& progress = {}) noexcept;

}  // namespace fax
