// The server's side: a small gateway on loopback built on soapserver answers
// our invoker in both bindings (zeep calls the demo gateway, in tools/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HttpMessage.h"
#include "LoopbackServer.h"
#include "SharedValues.h"
#include "gateway-demo/FormDecode.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Invoker.h"
#include "soapserver/Service.h"

namespace {

using namespace std::chrono_literals;
using soapclient::Binding;
using soapclient::Record;
using soapclient::Result;
using soapclient::Text;
using ::testing::HasSubstr;
using testsupport::Connection;
using testsupport::LoopbackServer;
namespace ws = service::webservice;
using testsupport::kTempuriNs;

// Server and client both use this registry, so the tests show that the two sides agree on one
// description. C++ initialises the static local once, even if two threads reach it together.
const service::InvokeRegistry& Registered() {
    static const service::InvokeRegistry registry = [] {
        service::InvokeRegistry r;
        ws::RegisterWebservice(r, kTempuriNs);
        service::webservice1::RegisterWebservice1(r, kTempuriNs);
        return r;
    }();
    return registry;
}

// The account's answers, by operation.
std::optional<Result> Answer(const soapserver::IncomingCall& call) {
    // The name comes from the operation that was found in the registry, so it has the registered
    // spelling.
    const std::string_view name = call.target.operation->name;
    if (name == "balance") {
        return Result(Text(u"77.5"));
    }
    if (name == "GetAllInfo") {
        auto info = std::make_unique<ws::RegistryInfo>();
        // Returning the first argument lets the test see that it crossed the wire unchanged.
        info->REGISTRYCODE = std::get<Text>(call.arguments[0]);
        info->BALANCE = u"77.5";
        info->PRODUCTNAME = u"\u4F20\u771F";
        return Result(Record(std::move(info)));
    }
    if (name == "REPORT") {
        auto report = std::make_unique<ws::Report>();
        report->total_num = 2;
        for (int i = 0; i < 2; ++i) {
            report->bodys.push_back(std::make_unique<ws::Body>());
            // Appends the digit to "4", which gives the ids "40" and "41". This works for a single
            // digit only, so the loop must stay below ten.
            report->bodys.back()->id = u"4" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            report->bodys.back()->recvtel = u"010";
        }
        return Result(Record(std::move(report)));
    }
    // Registered but not served here. Serve turns this into a fault or a plain 500, depending on
    // the binding.
    return std::nullopt;
}

// Any status but 200 gets the reason phrase of 500, which is the only other status used in this
// file.
std::string Http(int status, std::string_view body) {
    return LoopbackServer::Response(status, status == 200 ? "OK" : "Internal Server Error", body);
}

// A gateway on soapserver: WSDL on GET, SOAP on POST /webservice.asmx, the
// form binding on POST /webservice.asmx/OPERATION.
void Serve(Connection& connection, std::uint16_t port) {
    const std::string& request = connection.Request();
    const std::string body = testsupport::BodyOf(request);
    const std::string line = request.substr(0, request.find("\r\n"));
    // Takes what lies between the first and the last space of the request line: "POST
    // /webservice.asmx HTTP/1.0" has them at 4 and 21, so 16 characters from index 5 are the path.
    const std::string path = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
    const auto& registry = Registered();
    if (line.rfind("GET ", 0) == 0) {
        // The WSDL states where to call. The port is passed in because it is known only once the
        // server is listening.
        connection.Send(Http(200, soapserver::Wsdl(registry, kTempuriNs,
                                                   "http://127.0.0.1:" + std::to_string(port) +
                                                       "/webservice.asmx")));
        return;
    }
    if (path == "/webservice.asmx") {
        // The operation is taken from the body alone; the SOAPAction header is not passed on.
        const auto call = soapserver::ReadSoapRequest(registry, kTempuriNs, body);
        // An unreadable request and an operation without an answer both end as an empty result;
        // the fault text below tells them apart.
        std::optional<Result> result = call ? Answer(*call) : std::nullopt;
        if (!result) {
            connection.Send(
                Http(500, soapserver::SoapFault("soap:Client",
                                                call ? "not served here" : call.error().message)));
            return;
        }
        connection.Send(Http(
            200, soapserver::SoapAnswer(registry, kTempuriNs, *call->target.operation, *result)));
        return;
    }
    const auto decoded = gateway::DecodeForm(body);
    std::vector<std::pair<std::string, std::string>> fields(decoded->begin(), decoded->end());
    // "/webservice.asmx/" is 17 characters long, so "/webservice.asmx/balance" leaves "balance".
    const auto call = soapserver::ReadFormRequest(registry, kTempuriNs, path.substr(17), fields);
    std::optional<Result> result = call ? Answer(*call) : std::nullopt;
    if (!result) {
        // The form binding has no fault element, so the client can only learn of the failure from
        // the status.
        connection.Send(Http(500, "not served here"));
        return;
    }
    connection.Send(
        Http(200, soapserver::FormAnswer(registry, kTempuriNs, *call->target.operation, *result)));
}

class SoapServer : public ::testing::Test {
  protected:
    // The lambda asks server_ for its port when a connection is served, not while server_ is being
    // constructed. A client gets the port from the finished server_, so no call comes earlier.
    SoapServer() : server_([this](Connection& c) { Serve(c, server_.Port()); }) {}
    soapclient::Invoker Client(Binding binding) const {
        return soapclient::Invoker(Registered(), {"127.0.0.1", server_.Port(), 2000ms, 5000ms},
                                   std::string(kTempuriNs), binding);
    }
    LoopbackServer server_;
};

// Runs a full round trip with our code at both ends, and the expected results are the same in both
// bindings.
TEST_F(SoapServer, OurInvokerGetsBackWhatTheServerWroteInBothBindings) {
    for (Binding binding : {Binding::Form, Binding::Soap}) {
        SCOPED_TRACE(binding == Binding::Form ? "form" : "soap");
        const auto client = Client(binding);
        const auto balance = client.Call("balance", {Text(u"SDK-1"), Text(u"D")});
        ASSERT_TRUE(balance) << balance.error().message;
        EXPECT_EQ(std::get<Text>(*balance), u"77.5");

        // The non-ASCII character goes out in the argument and returns in REGISTRYCODE, so coding
        // and decoding are tested in each direction.
        const auto info = client.Call("GetAllInfo", {Text(u"SDK-\u4F20"), Text(u"D")});
        ASSERT_TRUE(info) << info.error().message;
        const auto& record = dynamic_cast<const ws::RegistryInfo&>(*std::get<Record>(*info));
        EXPECT_EQ(record.REGISTRYCODE, u"SDK-\u4F20");
        EXPECT_EQ(record.PRODUCTNAME, u"\u4F20\u771F");

        // The empty ext is a valid text argument, and the bare 3 becomes the int that node
        // requires.
        const auto report = client.Call("REPORT", {Text(u"S"), Text(u"D"), Text(u""), 3});
        ASSERT_TRUE(report) << report.error().message;
        const auto& batch = dynamic_cast<const ws::Report&>(*std::get<Record>(*report));
        EXPECT_EQ(batch.total_num, 2);
        ASSERT_EQ(batch.bodys.size(), 2u);
        EXPECT_EQ(batch.bodys[1]->id, u"41");

        // GetBalance is registered, so the client does send it, and the server refuses it with
        // 500. SOAP carries a fault the client can read, while form has just the status, hence the
        // two kinds.
        const auto unknown = client.Call("GetBalance", {Text(u"S"), Text(u"D")});
        ASSERT_FALSE(unknown);
        EXPECT_EQ(unknown.error().kind, binding == Binding::Soap
                                            ? soapclient::ErrorKind::Fault
                                            : soapclient::ErrorKind::HttpStatus);
        EXPECT_EQ(unknown.error().httpStatus, 500);
    }
}

// Calls the request reader directly, without a connection, so that the message can be compared as
// it was written.
TEST(SoapServerRequests, ARequestThatIsNotTheDescribedCallIsRefused) {
    struct Case {
        std::string_view label;
        std::string body;
        std::string message;
    };
    // Left open on purpose: each case adds its content and the closing tags. The prefix s, unlike
    // the invoker's soap, shows that the prefix itself does not matter.
    const std::string envelope =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    // The empty REPORT lacks its text parameters as well, yet the error names node: a missing text
    // is tolerated, a missing number is not. The document type is refused although its declaration
    // is empty.
    const Case cases[] = {
        {"unknown operation",
         envelope + "<Nope xmlns=\"http://tempuri.org/\"/></s:Body></s:Envelope>",
         "the service has no operation \"Nope\""},
        {"number missing",
         envelope + "<REPORT xmlns=\"http://tempuri.org/\"/></s:Body></s:Envelope>",
         "parameter node is missing"},
        {"number not a number",
         envelope +
             "<REPORT xmlns=\"http://tempuri.org/\"><node>x</node></REPORT></s:Body></s:Envelope>",
         "node is not an int: \"x\""},
        {"document type", "<!DOCTYPE x []>" + envelope + "</s:Body></s:Envelope>",
         "the request declares a document type, which is refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto call = soapserver::ReadSoapRequest(Registered(), kTempuriNs, c.body);
        ASSERT_FALSE(call);
        EXPECT_EQ(call.error().message, c.message);
    }
}

TEST(SoapServerWsdl, DescribesEveryServedOperationWithItsAction) {
    const std::string wsdl = soapserver::Wsdl(Registered(), kTempuriNs, "http://h/webservice.asmx");
    // The count covers both registered units and must be changed when an operation is added or
    // removed.
    EXPECT_EQ(soapserver::ServedOperations(Registered(), kTempuriNs).size(), 38u);
    // The lower-case report comes from the second unit, so the description covers both units and
    // keeps the case of names.
    EXPECT_THAT(wsdl, HasSubstr("<soap:operation soapAction=\"http://tempuri.org/report\" "
                                "style=\"document\"/>"));
    // Items are nillable and unbounded, which matches how the client reads arrays: a nil Body is
    // allowed and keeps its place.
    EXPECT_THAT(wsdl, HasSubstr("<s:complexType name=\"ArrayOfBody\"><s:sequence><s:element "
                                "minOccurs=\"0\" maxOccurs=\"unbounded\" name=\"Body\" "
                                "nillable=\"true\" type=\"tns:Body\"/>"));
}

}  // namespace
