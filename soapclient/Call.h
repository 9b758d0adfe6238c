#pragma once
// The values a call of a described operation takes and gives back, and why a
// call can fail. Everything is driven by the registered descriptions: an
// operation is found by name in the registry, its parameters and result are
// the description's.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fax/Expected.h"
#include "fax/HttpExchange.h"
#include "service/InvokeRegistry.h"

namespace soapclient {

using service::Double;
using service::Int64;
using service::Integer;
using service::Text;

/// The two bindings the gateway's ASP.NET service offers.
enum class Binding {
    Form,  ///< HTTP POST form fields to /webservice.asmx/OPERATION
    Soap,  ///< SOAP 1.1 document/literal to /webservice.asmx
};

/// One parameter's value: a built-in value type (every parameter is one).
using Argument = std::variant<Text, Integer, Int64, Double>;

/// A record of a registered class; nullptr when the answer held none.
using Record = std::unique_ptr<service::TRemotable>;
/// The items of an array result; a slot may be empty.
using Records = std::vector<Record>;
/// What an operation gives back, by its result's kind.
using Result = std::variant<Text, Integer, Int64, Double, Record, Records>;

enum class ErrorKind {
    UnknownOperation,  ///< no registered interface has the operation
    BadArguments,      ///< wrong count, a wrong type, a value that cannot be sent
    Transport,         ///< no reply: see `transport`
    HttpStatus,        ///< a status outside 200-299 that is not a SOAP fault
    Fault,             ///< a SOAP fault: see faultCode and faultString
    BadAnswer,         ///< the reply is not the described answer (malformed, hostile, another type)
};

/// Why a call failed. Nothing in it ever holds the password or its digest.
struct CallError {
    ErrorKind kind = ErrorKind::BadAnswer;
    std::string message;  ///< one line for people, without a full stop
    std::string faultCode;
    std::string faultString;
    long httpStatus = 0;
    fax::SendError transport = fax::SendError::None;
};

template <class T>
using CallResult = fax::Expected<T, CallError>;

/// A CallError of `kind` saying `message`, ready to return.
fax::Unexpected<CallError> Fail(ErrorKind kind, std::string message);

/// An operation as registered: its interface's registration and its description.
struct Target {
    const service::RegisteredInterface* registered = nullptr;
    const service::OperationInfo* operation = nullptr;
};

/// The interface name every description of the gateway's service has.
inline constexpr std::string_view kInterfaceName = "WebServiceSoap";

/// The operation named exactly `name` in the first interface registered as
/// `interfaceName` under `ns` that has it (registration order: the full
/// WebServiceSoap before the reduced one).
CallResult<Target> FindOperation(const service::InvokeRegistry& registry, std::string_view ns,
                                 std::string_view name,
                                 std::string_view interfaceName = kInterfaceName);

/// Checks `arguments` against the operation's parameters: one per parameter,
/// in order, each of the parameter's type.
CallResult<void> CheckArguments(const service::OperationInfo& operation,
                                const std::vector<Argument>& arguments);

/// The text form of an argument as both bindings send it: text as is,
/// integers in decimal, a double as the shortest text that reads back the
/// same ("INF", "-INF", "NaN" as XML Schema writes them).
std::string ArgumentText(const Argument& argument);

}  // namespace soapclient
