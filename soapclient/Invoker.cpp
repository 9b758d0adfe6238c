/*
 * Carries a call from an operation name to a typed result: resolve, build the request, post it,
 * parse the reply. The overload taking a name only resolves it and hands over to the one taking a
 * Target, which does the rest. A call changes no member, and error text drawn from a parsed reply
 * is masked with the digest taken from the call's own arguments.
 */
#include "soapclient/Invoker.h"

#include <utility>

#include "fax/HttpExchange.h"
#include "fax/ReplyExcerpt.h"
#include "fax/Secret.h"
#include "fax/SecureWipe.h"

namespace soapclient {

Invoker::Invoker(const service::InvokeRegistry& registry, fax::Endpoint endpoint, std::string ns,
                 Binding binding)
    : registry_(registry), endpoint_(std::move(endpoint)), ns_(std::move(ns)), binding_(binding) {}

CallResult<Result> Invoker::Call(std::string_view operation,
                                 const std::vector<Argument>& arguments) const {
    CallResult<Target> target = FindOperation(registry_, ns_, operation);
    if (!target) {
        return fax::Unexpected(std::move(target.error()));
    }
    return Call(*target, arguments);
}

// Needs a target with a non-null operation, as FindOperation returns; a default-constructed Target
// holds null pointers.
CallResult<Result> Invoker::Call(const Target& target,
                                 const std::vector<Argument>& arguments) const {
    CallResult<Request> request = BuildRequest(binding_, registry_, target, ns_, arguments);
    // A request that cannot be built ends the call here, before anything is posted.
    if (!request) {
        return fax::Unexpected(std::move(request.error()));
    }
    // An error page may echo the request: its excerpt must never show the digest.
    fax::Secret digest;
    // Names and values are paired by position, and the double bound keeps the index inside both
    // lists. ArgumentText gives the digest in the form it is sent in, which is the form an echo
    // would show. Without a pwd parameter, digest stays as constructed.
    for (std::size_t i = 0; i < target.operation->params.size() && i < arguments.size(); ++i) {
        if (target.operation->params[i].name == "pwd") {
            digest = fax::Secret(ArgumentText(arguments[i]));
        }
    }
    fax::FormBody body;
    body.Raw(request->body);
    fax::Expected<fax::HttpReply, fax::HttpFailure> reply =
        fax::PostBody(endpoint_, request->path, request->headers, body);
    // Placed ahead of the reply check so that the transport failure's early return also leaves the
    // body wiped.
    fax::SecureWipe(request->body);
    if (!reply) {
        CallError error;
        error.kind = ErrorKind::Transport;
        error.transport = reply.error().kind;
        error.message = std::move(reply.error().reason);
        error.httpStatus = reply.error().httpStatus;
        return fax::Unexpected(std::move(error));
    }
    CallResult<Result> answer =
        ParseAnswer(binding_, registry_, target, ns_, reply->status, reply->body);
    if (!answer && answer.error().kind == ErrorKind::HttpStatus) {
        // What the service says about it, as faxsend shows it.
        if (const std::string excerpt = fax::ReplyExcerpt(reply->body, {digest.Reveal()});
            !excerpt.empty()) {
            answer.error().message += ": \"" + excerpt + "\"";
        }
    } else if (!answer) {
        // The peer's words reach a terminal: cleaned, short, the digest masked.
        CallError& error = answer.error();
        const auto clean = [&digest](std::string_view text, fax::PeerTextForm form) {
            return fax::CleanPeerText(text, {digest.Reveal()}, form);
        };
        if (error.kind == ErrorKind::Fault) {
            error.faultCode = clean(error.faultCode, fax::PeerTextForm::Excerpt);
            error.faultString = clean(error.faultString, fax::PeerTextForm::Excerpt);
            // Composed anew from the two cleaned parts, after them, so that the message carries
            // none of the peer's raw wording.
            error.message = FaultMessage(error.faultCode, error.faultString);
        } else {
            error.message = clean(error.message, fax::PeerTextForm::OneLine);
        }
    }
    return answer;
}

}  // namespace soapclient
