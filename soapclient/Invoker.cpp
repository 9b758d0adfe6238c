#include "soapclient/Invoker.h"

#include <utility>

#include "fax/HttpExchange.h"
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

CallResult<Result> Invoker::Call(const Target& target,
                                 const std::vector<Argument>& arguments) const {
    CallResult<Request> request = BuildRequest(binding_, registry_, target, ns_, arguments);
    if (!request) {
        return fax::Unexpected(std::move(request.error()));
    }
    fax::FormBody body;
    body.Raw(request->body);
    fax::Expected<fax::HttpReply, fax::HttpFailure> reply =
        fax::PostBody(endpoint_, request->path, request->headers, body);
    fax::SecureWipe(request->body);
    if (!reply) {
        CallError error;
        error.kind = ErrorKind::Transport;
        error.transport = reply.error().kind;
        error.message = std::move(reply.error().reason);
        error.httpStatus = reply.error().httpStatus;
        return fax::Unexpected(std::move(error));
    }
    return ParseAnswer(binding_, registry_, target, ns_, reply->status, reply->body);
}

}  // namespace soapclient
