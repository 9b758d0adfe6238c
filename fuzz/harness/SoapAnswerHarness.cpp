/*
 * Feeds fuzzed reply bodies to the SOAP client's parser and checks the shape of what comes back.
 * The first byte selects binding, operation and status; the operation is looked up in a registry
 * built once and shared by later calls. A result must match the kind the operation describes, and
 * an error must carry a message. SOAP bodies are parsed a second time with the other status, to
 * show that fault detection does not depend on it.
 */
#include <string>
#include <string_view>

#include "Harnesses.h"
#include "Property.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Wire.h"

namespace fuzzharness {
namespace {

constexpr std::string_view kNs = "http://tempuri.org/";
// One operation per kind of result.
constexpr std::string_view kOperations[] = {"balance",     "SetGaoDuan", "GetAllInfo", "REPORT",
                                            "RECSMS_UTF8", "GETSPTYPE",  "report",     "mo2"};

const service::InvokeRegistry& Registered() {
    // Built on the first call and kept, so the type descriptions compared by address below come
    // from one registry.
    static const service::InvokeRegistry registry = [] {
        service::InvokeRegistry r;
        service::webservice::RegisterWebservice(r, kNs);
        service::webservice1::RegisterWebservice1(r, kNs);
        return r;
    }();
    return registry;
}

// The variant alternative a result of this kind must hold.
std::size_t ExpectedIndex(service::TypeKind kind) {
    // These numbers follow the order of the alternatives in soapclient::Result and must change
    // with it.
    switch (kind) {
        case service::TypeKind::Text:
            return 0;
        case service::TypeKind::Integer:
            return 1;
        case service::TypeKind::Int64:
            return 2;
        case service::TypeKind::Double:
            return 3;
        case service::TypeKind::Class:
            return 4;
        case service::TypeKind::Array:
            break;
    }
    return 5;
}

}  // namespace

void CheckSoapAnswer(Bytes input) {
    if (input.empty()) {
        return;
    }
    const std::uint8_t selector = input[0];
    const auto binding =
        (selector & 1) != 0 ? soapclient::Binding::Soap : soapclient::Binding::Form;
    // With eight names, the status bit, shifted to 64, drops out of the remainder. Selector 0x87
    // gives Soap, 67 % 8 = 3, so "REPORT", and status 500.
    const std::string_view operation = kOperations[(selector >> 1) % std::size(kOperations)];
    const long status = (selector & 0x80) != 0 ? 500 : 200;
    const std::string_view body(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);

    // value() throws if the lookup fails, so each name in kOperations must be registered.
    const auto target = soapclient::FindOperation(Registered(), kNs, operation).value();
    const auto result = soapclient::ParseAnswer(binding, Registered(), target, kNs, status, body);
    if (result) {
        Require(status == 200, "an answer with status 500 gave a result");
        Require(result->index() == ExpectedIndex(target.operation->result->kind),
                "the result is not of the operation's result kind");
        // A null record is accepted; only a present one has its class compared.
        if (const auto* record = std::get_if<soapclient::Record>(&*result); record && *record) {
            Require(&(*record)->RemotableType() == target.operation->result,
                    "the record is not of the operation's result class");
        }
    } else {
        Require(!result.error().message.empty(), "an error without a message");
        Require(result.error().kind != soapclient::ErrorKind::Transport,
                "reading an answer gave a transport error");
    }
    if (binding == soapclient::Binding::Soap) {
        // A SOAP fault is a fault whatever the status that came with it.
        const auto other = soapclient::ParseAnswer(binding, Registered(), target, kNs,
                                                   status == 200 ? 500 : 200, body);
        const auto isFault = [](const auto& parsed) {
            return !parsed && parsed.error().kind == soapclient::ErrorKind::Fault;
        };
        // This must come first: once both are known to be faults, error() may be read on both.
        Require(isFault(result) == isFault(other), "the status decided whether a fault is one");
        if (isFault(result)) {
            Require(result.error().faultCode == other.error().faultCode &&
                        result.error().faultString == other.error().faultString,
                    "the status changed a fault's code or string");
        }
    }
}

}  // namespace fuzzharness
