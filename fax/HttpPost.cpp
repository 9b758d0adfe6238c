/*
 * Posts a form to the gateway and turns the outcome into answer text or a failure. PostFaxForm
 * sends through PostBody, which turns exceptions from the exchange into failures; a reply that
 * arrives goes to AnswerOf, which checks status, then body, before extracting the text.
 */
#include "fax/HttpPost.h"

#include <exception>
#include <string>

#include "fax/HttpExchange.h"
#include "fax/ReplyText.h"

namespace fax {
namespace {

// A failure that keeps the reply's body, for an excerpt of what the gateway said.
SendResult Failure(SendError kind, std::string reason, HttpReply& reply) {
    // Moves the body out of the caller's reply, so nothing may read it there afterwards.
    return Unexpected(SendFailure{kind, std::move(reason), reply.status, std::move(reply.body)});
}

// The answer in a reply that came back whole, or why there is none.
SendResult AnswerOf(HttpReply& reply, std::string_view serviceNamespace) {
    // Redirects are not followed, so a 302 ends here as HttpStatus, its body kept for the excerpt.
    if (reply.status < 200 || reply.status > 299) {
        return Failure(SendError::HttpStatus,
                       "the gateway answered with HTTP status " + std::to_string(reply.status),
                       reply);
    }
    if (!HasAnswerLine(reply.body)) {
        return Failure(SendError::NoAnswer, "the gateway's reply holds no answer line", reply);
    }
    return ExtractReplyText(reply.body, serviceNamespace);
}

}  // namespace

SendResult PostFaxForm(const Endpoint& endpoint, std::string_view serviceNamespace,
                       const FormBody& body, const ProgressFn& progress) noexcept {
    // PostBody has its own guard; this one covers the header list and the answer's extraction,
    // where an escaping std::bad_alloc would end the process, the function being noexcept.
    return FailureOnThrow<std::string>([&]() -> SendResult {
        static const std::string kHeaders[] = {"Content-Type: application/x-www-form-urlencoded"};
        Expected<HttpReply, HttpFailure> reply =
            PostBody(endpoint, kFaxSendPath, kHeaders, body, progress);
        if (!reply) {
            return Unexpected(std::move(reply).error());
        }
        return AnswerOf(*reply, serviceNamespace);
    });
}

Expected<HttpReply, HttpFailure> PostBody(const Endpoint& endpoint, std::string_view path,
                                          std::span<const std::string> headers,
                                          const FormBody& body,
                                          const ProgressFn& progress) noexcept {
    return FailureOnThrow<HttpReply>(
        [&] { return PostBodyOrThrow(endpoint, path, headers, body, progress); });
}

}  // namespace fax
