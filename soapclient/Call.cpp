/*
 * Matches an operation name to its registered description, checks a caller's values against that
 * description and turns each value into the text a request carries. FindOperation yields the
 * description that CheckArguments needs, while ArgumentText looks at the value alone. Failures
 * come back as CallError values built by Fail, whose remaining fields keep their defaults.
 */
#include "soapclient/Call.h"

#include <charconv>
#include <cmath>

#include "soapclient/Utf.h"

namespace soapclient {
namespace {

// The case numbers follow the order of the alternatives in Argument, so reordering that variant
// means changing them here too.
service::TypeKind KindOf(const Argument& argument) {
    switch (argument.index()) {
        case 0:
            return service::TypeKind::Text;
        case 1:
            return service::TypeKind::Integer;
        case 2:
            return service::TypeKind::Int64;
        default:
            return service::TypeKind::Double;
    }
}

std::string_view KindName(service::TypeKind kind) {
    switch (kind) {
        case service::TypeKind::Text:
            return "string";
        case service::TypeKind::Integer:
            return "int";
        case service::TypeKind::Int64:
            return "long";
        case service::TypeKind::Double:
            return "double";
        case service::TypeKind::Class:
            return "record";
        case service::TypeKind::Array:
            break;
    }
    return "array";
}

template <class T>
std::string Decimal(T value) {
    // 32 characters hold the longest results, 20 for an Int64 with its sign and 24 for a
    // shortest-form double, so the error code is not examined. to_chars writes no terminator,
    // hence the string is built from two pointers.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

fax::Unexpected<CallError> Fail(ErrorKind kind, std::string message) {
    CallError error;
    error.kind = kind;
    error.message = std::move(message);
    return fax::Unexpected(std::move(error));
}

CallResult<Target> FindOperation(const service::InvokeRegistry& registry, std::string_view ns,
                                 std::string_view name, std::string_view interfaceName) {
    const auto found = registry.FindInterfaces(interfaceName, ns);
    for (const service::RegisteredInterface* registered : found) {
        if (const service::OperationInfo* operation = registered->info->FindOperation(name)) {
            // Both pointers are borrowed, so a Target is usable only while the registration it
            // came from exists.
            return Target{registered, operation};
        }
    }
    if (found.empty()) {
        return Fail(ErrorKind::UnknownOperation, "no interface " + std::string(interfaceName) +
                                                     " is registered under " + std::string(ns));
    }
    return Fail(ErrorKind::UnknownOperation,
                "the service has no operation \"" + std::string(name) + "\"");
}

CallResult<void> CheckArguments(const service::OperationInfo& operation,
                                const std::vector<Argument>& arguments) {
    // Checking the count first keeps the index into params within range in the loop below.
    if (arguments.size() != operation.params.size()) {
        return Fail(ErrorKind::BadArguments, std::string(operation.name) + " takes " +
                                                 std::to_string(operation.params.size()) +
                                                 " arguments, not " +
                                                 std::to_string(arguments.size()));
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const service::ParamInfo& param = operation.params[i];
        // Kinds must match exactly, with no widening: an Integer given for an Int64 maxid of
        // report fails with "argument maxid of report is long, not int". A parameter of kind Class
        // or Array can never match, as KindOf yields only the four value kinds.
        if (KindOf(arguments[i]) != param.type->kind) {
            return Fail(ErrorKind::BadArguments, "argument " + std::string(param.name) + " of " +
                                                     std::string(operation.name) + " is " +
                                                     std::string(KindName(param.type->kind)) +
                                                     ", not " +
                                                     std::string(KindName(KindOf(arguments[i]))));
        }
    }
    return {};
}

std::string ArgumentText(const Argument& argument) {
    if (const auto* text = std::get_if<Text>(&argument)) {
        return ToUtf8(*text);
    }
    if (const auto* integer = std::get_if<Integer>(&argument)) {
        return Decimal(*integer);
    }
    if (const auto* big = std::get_if<Int64>(&argument)) {
        return Decimal(*big);
    }
    const double value = std::get<Double>(argument);
    // NaN and the infinities are handled before Decimal because to_chars would spell them "nan"
    // and "inf". A NaN's sign is dropped.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    return Decimal(value);
}

}  // namespace soapclient
