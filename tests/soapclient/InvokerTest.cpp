// The invoker against a real HTTP peer on loopback: what goes on the wire in
// each binding, what comes back, and the failures of the exchange itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "LoopbackServer.h"
#include "SharedValues.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Invoker.h"

namespace {

using namespace std::chrono_literals;
using namespace soapclient;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::LoopbackServer;
namespace ws = service::webservice;
using testsupport::kTempuriNs;

// The lambda registers both service units once, on the first call, and the static local hands the
// same registry to the tests after that. Both units go under one namespace, so an operation of
// either can be called by name.
const service::InvokeRegistry& Registered() {
    static const service::InvokeRegistry registry = [] {
        service::InvokeRegistry r;
        ws::RegisterWebservice(r, kTempuriNs);
        service::webservice1::RegisterWebservice1(r, kTempuriNs);
        return r;
    }();
    return registry;
}

fax::Endpoint Loopback(std::uint16_t port) {
    return {"127.0.0.1", port, 2000ms, 2000ms};
}

// The same call and the same answer, 100.5, go through both bindings; only the wire form differs.
// Form names the operation in the path and sends fields, while SOAP posts to one path and names
// the operation in the SOAPAction header and in the body element.
TEST(Invoker, EachBindingPostsItsRequestAndReadsItsAnswer) {
    struct Case {
        std::string_view label;
        Binding binding;
        std::string answer;
        std::string requestLine;
        std::string header;
        std::string body;
    };
    const Case cases[] = {
        {"form", Binding::Form,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string "
         "xmlns=\"http://tempuri.org/\">100.5</string>",
         "POST /webservice.asmx/balance HTTP/1.0\r\n",
         "Content-Type: application/x-www-form-urlencoded\r\n", "sn=SN&pwd=DIGEST"},
        {"soap", Binding::Soap,
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<balanceResponse xmlns=\"http://tempuri.org/\"><balanceResult>100.5</balanceResult>"
         "</balanceResponse></soap:Body></soap:Envelope>",
         "POST /webservice.asmx HTTP/1.0\r\n", "SOAPAction: \"http://tempuri.org/balance\"\r\n",
         "<balance xmlns=\"http://tempuri.org/\"><sn>SN</sn><pwd>DIGEST</pwd></balance>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new server for each case keeps Requests() down to that case's traffic. It must exist
        // before the invoker, which needs its port.
        LoopbackServer server(
            LoopbackServer::Answer(LoopbackServer::Response(200, "OK", c.answer)));
        const Invoker invoker(Registered(), Loopback(server.Port()), std::string(kTempuriNs),
                              c.binding);
        // Arguments are given by position. The names sn and pwd expected in the body come from the
        // registered description, not from this call.
        const auto result = invoker.Call("balance", {Text(u"SN"), Text(u"DIGEST")});
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(std::get<Text>(*result), u"100.5");
        const auto requests = server.Requests();
        // Exactly one request also shows that the call was not sent twice, and it guards the use
        // of requests[0] below.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_THAT(requests[0], StartsWith(c.requestLine));
        EXPECT_THAT(requests[0], HasSubstr(c.header));
        EXPECT_THAT(requests[0], HasSubstr(c.body));
    }
}

// The fault is recognised from the body, so a fault sent with status 200 must not pass as a
// result. The status is still kept in httpStatus, whichever it was.
TEST(Invoker, AFaultIsAFaultErrorWithStatus500Or200) {
    const std::pair<int, const char*> statuses[] = {{500, "Internal Server Error"}, {200, "OK"}};
    for (const auto& [status, reason] : statuses) {
        SCOPED_TRACE(status);
        LoopbackServer server(LoopbackServer::Answer(LoopbackServer::Response(
            status, reason,
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>no such account"
            "</faultstring></soap:Fault></soap:Body></soap:Envelope>")));
        const Invoker invoker(Registered(), Loopback(server.Port()), std::string(kTempuriNs),
                              Binding::Soap);
        const auto result = invoker.Call("GetAllInfo", {Text(u"SN"), Text(u"DIGEST")});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::Fault);
        EXPECT_EQ(result.error().faultCode, "soap:Server");
        EXPECT_EQ(result.error().faultString, "no such account");
        EXPECT_EQ(result.error().httpStatus, status);
    }
}

// The page repeats the second argument twice, once bare and once after "pwd=", and both must come
// out as ***. The message also shows the page as plain text: the tags and the line break are gone
// and &amp; has become &.
TEST(Invoker, AnErrorStatusSaysWhatTheServiceSaidWithoutTheDigest) {
    LoopbackServer server(LoopbackServer::Answer(LoopbackServer::Response(
        500, "Internal Server Error",
        "<html><body>\n<h1>Upload refused for D1GEST99 from sn=SN&amp;pwd=D1GEST99</h1>"
        "</body></html>")));
    const Invoker invoker(Registered(), Loopback(server.Port()), std::string(kTempuriNs),
                          Binding::Form);
    const auto result = invoker.Call("balance", {Text(u"SN"), Text(u"D1GEST99")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::HttpStatus);
    EXPECT_EQ(result.error().message,
              "the service answered with HTTP status 500: "
              "\"Upload refused for *** from sn=SN&pwd=***\"");
}

// Neither failure involves an answer: the first has no listener to connect to, the second never
// gets as far as connecting.
TEST(Invoker, NoPeerOrNoOperationIsAnErrorBeforeAnyAnswer) {
    const Invoker nobody(Registered(), Loopback(testsupport::UnusedLoopbackPort()),
                         std::string(kTempuriNs));
    const auto refused = nobody.Call("balance", {Text(u"SN"), Text(u"DIGEST")});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Transport);
    EXPECT_EQ(refused.error().transport, fax::SendError::Connect);
    // Only the start is compared, because the port after the colon differs from run to run.
    EXPECT_THAT(refused.error().message, StartsWith("cannot connect to 127.0.0.1:"));

    // This uses the same invoker, whose port has no listener. Getting UnknownOperation instead of
    // Transport shows that the name is looked up before a connection is tried.
    const auto unknown = nobody.Call("mdFaxSendEx", {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, ErrorKind::UnknownOperation);
}

}  // namespace
