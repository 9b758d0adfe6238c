#pragma once
// The server's side of the described operations, for the demo gateway: the
// WSDL generated from the registered descriptions, requests read in both
// bindings and answers written as an ASP.NET service writes them. XML with
// pugixml, under the same limits as the client's reading.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "soapclient/Call.h"

namespace soapserver {

using soapclient::Argument;
using soapclient::CallResult;
using soapclient::Result;

/// Every operation of the interfaces registered as WebServiceSoap under
/// `ns`, in registration order, the first of each name (so the full form's,
/// plus the reduced form's own report).
std::vector<soapclient::Target> ServedOperations(const service::InvokeRegistry& registry,
                                                 std::string_view ns);

/// A WSDL 1.1 document/literal description of ServedOperations at
/// `location` (the service's URL): an XML Schema under `ns` with an element
/// per request and response and the registered record and array types, the
/// messages, the port type, a SOAP 1.1 binding with each registered
/// SOAPAction, and the service WebService.
std::string Wsdl(const service::InvokeRegistry& registry, std::string_view ns,
                 std::string_view location);

/// A call as read from a request.
struct IncomingCall {
    soapclient::Target target;
    std::vector<Argument> arguments;  ///< one per parameter, in order
};

/// Reads a SOAP 1.1 request: the body's element names the operation (in
/// `ns`), its children the arguments by name; missing text is empty, a
/// missing number is refused. UnknownOperation or BadArguments otherwise.
CallResult<IncomingCall> ReadSoapRequest(const service::InvokeRegistry& registry,
                                         std::string_view ns, std::string_view body);

/// Reads a form request for `operation` from its decoded fields (name,
/// UTF-8 value), as ReadSoapRequest does the children.
CallResult<IncomingCall> ReadFormRequest(
    const service::InvokeRegistry& registry, std::string_view ns, std::string_view operation,
    const std::vector<std::pair<std::string, std::string>>& fields);

/// The answer of the form binding: the result as the root element named by
/// its XML type, in `ns`.
std::string FormAnswer(const service::InvokeRegistry& registry, std::string_view ns,
                       const service::OperationInfo& operation, const Result& result);

/// The answer of the SOAP binding: OPERATIONResponse holding OPERATIONResult.
std::string SoapAnswer(const service::InvokeRegistry& registry, std::string_view ns,
                       const service::OperationInfo& operation, const Result& result);

/// A SOAP 1.1 fault envelope (sent with status 500).
std::string SoapFault(std::string_view faultCode, std::string_view faultString);

}  // namespace soapserver
