#include "fax/HttpPost.h"

#include <string>

#include "fax/HttpExchange.h"
#include "fax/ReplyText.h"

namespace fax {
namespace {

SendOutcome Failure(SendError error, std::string reason, long status = 0) {
    SendOutcome outcome;
    outcome.error = error;
    outcome.reason = std::move(reason);
    outcome.httpStatus = status;
    return outcome;
}

SendOutcome Post(const Endpoint& endpoint, std::string_view serviceNamespace, const FormBody& body,
                 const ProgressFn& progress) {
    static const std::string kHeaders[] = {"Content-Type: application/x-www-form-urlencoded"};
    Expected<HttpReply, HttpFailure> reply =
        PostBody(endpoint, kFaxSendPath, kHeaders, body, progress);
    if (!reply) {
        return Failure(reply.error().error, std::move(reply.error().reason),
                       reply.error().httpStatus);
    }
    const long status = reply->status;
    if (status < 200 || status > 299) {
        return Failure(SendError::HttpStatus,
                       "the gateway answered with HTTP status " + std::to_string(status), status);
    }
    if (!HasAnswerLine(reply->body)) {
        return Failure(SendError::NoAnswer, "the gateway's reply holds no answer line", status);
    }
    SendOutcome outcome;
    outcome.text = ExtractReplyText(reply->body, serviceNamespace);
    outcome.httpStatus = status;
    return outcome;
}

}  // namespace

SendOutcome PostFaxForm(const Endpoint& endpoint, std::string_view serviceNamespace,
                        const FormBody& body, const ProgressFn& progress) noexcept {
    try {
        return Post(endpoint, serviceNamespace, body, progress);
    } catch (const std::exception& error) {
        try {
            return Failure(SendError::Other, error.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return SendOutcome{{}, SendError::Other, {}, 0};
}

}  // namespace fax
