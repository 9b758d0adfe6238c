/*
 * Runs one request through the demo gateway's account service and reads the answer with the
 * project's own SOAP client. The input's first byte picks SOAP or form, the text up to the first
 * newline names the operation, and the rest is the body. The answer must have an expected status
 * and content type and be valid UTF-8, and the client must then read a 200 as an answer and a SOAP
 * 500 as a fault. The gateway is built once and shared by all inputs.
 */
#include <string>
#include <string_view>

#include "ExactBuffer.h"
#include "Harnesses.h"
#include "Property.h"
#include "fax/Secret.h"
#include "fax/Utf8.h"
#include "gateway-demo/AccountService.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Wire.h"

namespace fuzzharness {
namespace {

constexpr std::string_view kNs = "http://tempuri.org/";

// The account the kept inputs sign in to: DEM-ACC-123-45678 with password
// "fuzz", digest 10C4972AD250D279BE82E32589DAD930 (a test account only).
struct Gateway {
    // Members are built in this order, and service takes account and book, so both must stay above
    // it.
    gateway::DemoAccount account{"DEM-ACC-123-45678", fax::Secret(std::string_view("fuzz"))};
    gateway::AccountBook book{gateway::kDefaultStartingBalance};
    gateway::AccountService service{account, std::string(kNs), book};
    service::InvokeRegistry registry;

    Gateway() {
        book.Charge("123456789012", "01012345678");
        service::webservice::RegisterWebservice(registry, kNs);
        service::webservice1::RegisterWebservice1(registry, kNs);
    }
};

const Gateway& TheGateway() {
    static const Gateway gateway;
    return gateway;
}

}  // namespace

void CheckGatewayAccount(Bytes input) {
    if (input.empty()) {
        return;
    }
    // "0" is 0x30 and picks the form, "1" is 0x31 and picks SOAP: the input "0balance\na=b" calls
    // Form with "balance" and "a=b".
    const bool soap = (input[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view head = rest.substr(0, lineEnd);
    const ExactBuffer body(lineEnd == std::string_view::npos ? std::string_view()
                                                             : rest.substr(lineEnd + 1));
    const Gateway& gateway = TheGateway();

    const gateway::ServiceAnswer answer =
        soap ? gateway.service.Soap(head, body.View()) : gateway.service.Form(head, body.View());
    Require(answer.status == 200 || answer.status == 500,
            "status " + std::to_string(answer.status));
    Require(
        answer.contentType.starts_with(soap || answer.status == 200 ? "text/xml" : "text/plain"),
        "content type " + answer.contentType);
    // Echoes of the request are masked: whatever it held, the answer is UTF-8.
    for (std::size_t i = 0; i < answer.body.size();) {
        const fax::Utf8Char c = fax::DecodeUtf8(answer.body, i);
        Require(c.valid, "the answer is not UTF-8 at byte " + std::to_string(i));
        i += c.length;
    }
    if (!soap && answer.status == 500) {
        return;  // a short text, read by no client
    }

    // Whatever the gateway answers, our client reads as the described answer
    // or, for SOAP's 500, as a fault.
    soapclient::Target target;
    std::string_view action = head;
    // A SOAP action may come in quotes. A lone quote is both front and back, and without the size
    // test size() - 2 would wrap round.
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"') {
        action = action.substr(1, action.size() - 2);
    }
    for (const soapclient::Target& served : soapserver::ServedOperations(gateway.registry, kNs)) {
        if (soap ? gateway.registry.SoapAction(*served.registered, served.operation->name) == action
                 : served.operation->name == head) {
            target = served;
        }
    }
    // No described operation matched, so only an error is acceptable. Form errors have returned
    // above, so what is left is a SOAP fault; "balance" merely gives ParseAnswer a target to read
    // it with and must stay registered.
    if (target.operation == nullptr) {
        Require(answer.status == 500, "an answer for an operation that is not described");
        target = *soapclient::FindOperation(gateway.registry, kNs, "balance");
    }
    const auto read =
        soapclient::ParseAnswer(soap ? soapclient::Binding::Soap : soapclient::Binding::Form,
                                gateway.registry, target, kNs, answer.status, answer.body);
    if (answer.status == 200) {
        Require(static_cast<bool>(read), "our client cannot read the answer: " +
                                             (read ? std::string() : read.error().message));
    } else {
        Require(!read && read.error().kind == soapclient::ErrorKind::Fault,
                "a 500 answer that is not a SOAP fault");
    }
}

}  // namespace fuzzharness
