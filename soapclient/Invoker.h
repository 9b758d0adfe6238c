#pragma once
// Calls of the gateway's described operations: find the operation in the
// registry, write the request for the chosen binding, post it with the fax
// core's HTTP engine (same time limits, reply cap and rules), read the answer.

#include <string>
#include <string_view>
#include <vector>

#include "fax/HttpExchange.h"
#include "soapclient/Call.h"
#include "soapclient/Wire.h"

namespace soapclient {

class Invoker {
  public:
    /// Calls go to `endpoint` under the service namespace `ns`, whose
    /// descriptions `registry` holds (it must outlive the invoker).
    Invoker(const service::InvokeRegistry& registry, fax::Endpoint endpoint, std::string ns,
            Binding binding = Binding::Form);

    /// Calls `operation` with one argument per parameter, in order. Every
    /// failure is a CallError, from an unknown name to a fault. The request
    /// body, which holds the digest, is wiped after the call. Never throws
    /// except std::bad_alloc.
    CallResult<Result> Call(std::string_view operation,
                            const std::vector<Argument>& arguments) const;

    /// As Call, for an operation already found.
    CallResult<Result> Call(const Target& target, const std::vector<Argument>& arguments) const;

    const service::InvokeRegistry& Registry() const { return registry_; }
    const std::string& Namespace() const { return ns_; }
    Binding WireBinding() const { return binding_; }

  private:
    const service::InvokeRegistry& registry_;
    fax::Endpoint endpoint_;
    std::string ns_;
    Binding binding_;
};

}  // namespace soapclient
