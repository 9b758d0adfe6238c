// The demo gateway's account operations: faxaccount's commands in both
// bindings and zeep through the WSDL, against the real programs over
// loopback; the answers to operations it does not serve.

#include <gtest/gtest.h>

#include <regex>

#include "CraftedEnvelope.h"
#include "Processes.h"
#include "fax/FieldCoding.h"
#include "fax/HttpPost.h"
#include "fax/ReplyText.h"

namespace toolstest {
namespace {

// A report's time, as the gateway writes it.
const std::string kTime = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

// Looks for both forms of the secret: the password itself and the MD5 of serial and password
// joined, which is what a request sends as pwd. Whoever reads that digest in a log could sign in
// with it, so it must stay out of output just like the password.
void ExpectNoSecret(const std::string& text) {
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    EXPECT_EQ(text.find(digest), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

// Stores a document through the fax's form binding; its id.
std::string SendFax(const DemoGateway& gateway) {
    const HttpReply reply = Exchange(gateway.Address(), gateway.Port(),
                                     FormPost(fax::kFaxSendPath, ValidFaxBody("a letter")));
    // A wrong status is recorded but does not stop the helper, so after a failure the returned
    // text may not be an id. A caller that builds on the id has to check it first.
    EXPECT_EQ(reply.status, 200);
    return fax::ExtractReplyText(reply.body, kNamespace);
}

// The balance as the form binding answers it, signed in as the account.
std::string Balance(const DemoGateway& gateway) {
    const HttpReply reply = Exchange(
        gateway.Address(), gateway.Port(),
        FormPost("/webservice.asmx/balance",
                 "sn=" + std::string(kSerial) +
                     "&pwd=" + fax::Md5Hex(std::string(kSerial) + std::string(kPassword))));
    EXPECT_EQ(reply.status, 200);
    const std::string open = "\">";
    const std::size_t from = reply.body.rfind(open);
    const std::size_t to = reply.body.rfind("</string>");
    // Takes the text between the last "> and the last closing string tag: <string
    // xmlns="...">12.40</string> gives 12.40. When either mark is absent or they are out of order,
    // the whole body is returned, so the caller's failed comparison shows what the gateway really
    // answered.
    return from == std::string::npos || to == std::string::npos || to < from
               ? reply.body
               : reply.body.substr(from + open.size(), to - from - open.size());
}

TEST(AccountAgainstGateway, FaxaccountInBothBindingsSeesTheBalanceFallAndTheFaxReported) {
    TempDir dir;
    // With a report delay of 0 the cases below can expect the fax as delivered right after it is
    // sent, without waiting. The balance starts at 12.5 and the one fax costs 0.10, hence 12.50
    // before it and 12.40 after.
    const auto gateway =
        DemoGateway::StartOn8060(dir.Path(), {"--balance", "12.5", "--report-delay", "0"});
    ASSERT_TRUE(gateway);
    const auto settings = WriteSettings(dir.Path() / "client.ini", gateway->Address());
    const auto wrong =
        WriteSettings(dir.Path() / "wrong.ini", gateway->Address(), "Pw-not-the-password");
    // Gathers standard output and standard error of every faxaccount run below, refused ones
    // included, so that one check at the end of the test covers them all.
    std::string shown;
    const auto faxaccount = [&](const std::filesystem::path& file, const std::string& binding,
                                const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--settings", file.string(), "--binding", binding};
        all.insert(all.end(), args.begin(), args.end());
        Finished run = RunFaxaccount(all, dir.Path());
        shown += run.out + run.err;
        return run;
    };

    // Both bindings are asked before the fax is sent, which ties the later fall in the balance to
    // that fax and not to the queries.
    for (const char* binding : {"form", "soap"}) {
        SCOPED_TRACE(binding);
        const Finished before = faxaccount(settings, binding, {"balance"});
        EXPECT_EQ(before.status, 0) << before.err;
        EXPECT_EQ(before.out, "12.50\n");
    }
    const std::string id = SendFax(*gateway);
    // Ends the test here on a bad id, because the id becomes part of the expected patterns below
    // and each of them would then fail for a misleading reason.
    ASSERT_EQ(id.size(), 12u) << id;

    struct Case {
        std::vector<std::string> args;
        std::string out;  // a regular expression for the whole output
    };
    // Dots are escaped, as a bare one would match any character. In the REPORT table "content" has
    // 7 characters and 28 spaces follow, 35 in all, which equals the 21 of "delivered, stored as
    // ", the 12 of the id and the 2 between columns. In the JSON pattern .* does not cross a line
    // end, so the object must be printed on one line. Starting the report from 1 leaves out the
    // fax numbered 1 and prints an empty line.
    const Case cases[] = {
        {{"balance"}, "12\\.40\n"},
        {{"call", "GetBalance"}, "12\\.40\n"},
        {{"report"}, "1," + id + ",01012345678," + kTime + "\n"},
        {{"report", "--from", "1"}, "\n"},
        {{"REPORT"},
         "result:    0\ntotal_num: 1\n\nbodys:\n"
         "id  recvtel      sender             content" +
             std::string(28, ' ') +
             "recdate\n"
             "1   01012345678  DEM-ACC-123-45678  delivered, stored as " +
             id + "  " + kTime + "\n"},
        {{"--json", "info"},
         "\\{\"RESULT\":\"0\",\"REGISTRYCODE\":\"DEM-ACC-123-45678\",\"SERVICECODE\":\"\","
         "\"BALANCE\":\"12\\.40\",\"CREATEDATE\":\"" +
             kTime + "\",.*\"PRODUCTNAME\":\"fax-gateway-demo\",.*\\}\n"},
    };
    // The second binding expects the same 12.40 as the first, so this also shows that balance,
    // info and report calls cost nothing.
    for (const char* binding : {"form", "soap"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(binding) + " " + ::testing::PrintToString(c.args));
            const Finished run = faxaccount(settings, binding, c.args);
            EXPECT_EQ(run.status, 0) << run.err;
            // regex_match has to cover the whole output, so an extra line before or after the
            // expected text fails the case.
            EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
        }
        // Refused sign-ins answer as the fax's: -1, in each result's form.
        const Finished balance = faxaccount(wrong, binding, {"balance"});
        EXPECT_EQ(balance.out, "-1\n");
        const Finished report = faxaccount(wrong, binding, {"REPORT"});
        // Comparing the start is enough here: the result is -1, the count is zero and, in the JSON
        // below, the registry code is blank although the real account has one.
        EXPECT_TRUE(report.out.starts_with("result:    -1\ntotal_num: 0\n")) << report.out;
        const Finished info = faxaccount(wrong, binding, {"--json", "info"});
        EXPECT_TRUE(info.out.starts_with("{\"RESULT\":\"-1\",\"REGISTRYCODE\":\"\",")) << info.out;
    }
    ExpectNoSecret(shown);
    // The gateway's own output is held to the same rule as the client's. It is taken after the
    // last request, so it covers the whole test.
    ExpectNoSecret(gateway->StopAndTakeOutput());
}

// Puts the operation into the body as it is, without escaping or checking it, so that a case can
// pass broken XML such as an unclosed tag.
std::string Envelope(std::string_view operation) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           std::string(operation) + "</soap:Body></soap:Envelope>";
}

// The action and the body are independent, which lets a case name one operation in the header and
// send another. Content-Length is the body's size in bytes, so it is right for binary content too.
std::string SoapPost(std::string_view action, std::string_view body) {
    return "POST /webservice.asmx HTTP/1.0\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "SOAPAction: \"" +
           std::string(action) + "\"\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

// The whole fault element in the exact layout the gateway writes. The text goes in unescaped, so a
// caller gives it as it stands in the reply's XML, quotes included.
std::string Fault(std::string_view code, std::string_view text) {
    return "<soap:Fault><faultcode>" + std::string(code) + "</faultcode><faultstring>" +
           std::string(text) + "</faultstring><detail/></soap:Fault>";
}

TEST(AccountAgainstGateway, OperationsNotServedAndTheWsdlAreAnsweredAsAnAspNetServiceWould) {
    TempDir dir;
    // Port 0 lets the system choose a free port, so requests and the expected WSDL address must
    // use the number from Port().
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.3", 0);
    ASSERT_TRUE(gateway);
    // One sentence serves both bindings: SOAP carries it inside a fault, the form binding sends it
    // as plain text with a line end added.
    const std::string notServed =
        "fax-gateway-demo does not serve SendSMS; it serves mdFaxSend (form binding only), "
        "balance, GetBalance, GetAllInfo, report and REPORT.";
    const std::string sms = "<SendSMS xmlns=\"http://tempuri.org/\"><sn>s</sn></SendSMS>";
    const std::string location =
        "<soap:address location=\"http://127.0.0.3:" + std::to_string(gateway->Port()) +
        "/webservice.asmx\"/>";
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string type;
        std::string body;  // found in the body
    };
    // The faults tell two causes apart. An unknown action, a body that is not the action's
    // operation and broken XML are the caller's mistake and give soap:Client; SendSMS is a
    // described operation that this gateway does not serve and gives soap:Server. Over the form
    // binding the same kinds of error are plain text, also with status 500.
    const Case cases[] = {
        {"SOAP: an unknown action",
         SoapPost("http://tempuri.org/Nope", Envelope("<Nope xmlns=\"http://tempuri.org/\"/>")),
         500, "text/xml",
         Fault("soap:Client",
               "Server did not recognize the value of HTTP Header SOAPAction: "
               "http://tempuri.org/Nope.")},
        {"SOAP: described, not served", SoapPost("http://tempuri.org/SendSMS", Envelope(sms)), 500,
         "text/xml", Fault("soap:Server", notServed)},
        {"SOAP: the body is another operation",
         SoapPost("http://tempuri.org/balance", Envelope(sms)), 500, "text/xml",
         Fault("soap:Client", "The body's operation SendSMS is not the SOAPAction's balance.")},
        {"SOAP: not XML", SoapPost("http://tempuri.org/balance", Envelope("<a")), 500, "text/xml",
         "<faultcode>soap:Client</faultcode>"},
        {"form: an unknown operation", FormPost("/webservice.asmx/Nope", "sn=s"), 500, "text/plain",
         "Request format is unrecognized for URL unexpectedly ending in '/Nope'.\n"},
        {"form: described, not served", FormPost("/webservice.asmx/SendSMS", "sn=s"), 500,
         "text/plain", notServed + "\n"},
        {"form: a number that is not one", FormPost("/webservice.asmx/REPORT", "node=x"), 500,
         "text/plain", "Invalid request for REPORT: node is not an int: \"x\".\n"},
        {"WSDL, at the address served whatever the Host",
         "GET /webservice.asmx?WSDL HTTP/1.0\r\nHost: evil.example:80\r\n\r\n", 200, "text/xml",
         location},
        {"WSDL, lower case", "GET /webservice.asmx?wsdl HTTP/1.0\r\n\r\n", 200, "text/xml",
         "<wsdl:operation name=\"GetAllInfo\"><soap:operation "
         "soapAction=\"http://tempuri.org/GetAllInfo\" style=\"document\"/>"},
        {"GET without ?WSDL", "GET /webservice.asmx HTTP/1.0\r\n\r\n", 405, "text/plain",
         "webservice.asmx takes SOAP requests by POST; GET webservice.asmx?WSDL describes them.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = Exchange(gateway->Address(), gateway->Port(), c.request);
        EXPECT_EQ(reply.status, c.status) << reply.head;
        // Searches for the start of the header value, so a charset after the type is accepted.
        EXPECT_NE(reply.head.find("Content-Type: " + c.type), std::string::npos) << reply.head;
        EXPECT_NE(reply.body.find(c.body), std::string::npos) << reply.body;
    }
    // Nothing was charged for any of them.
    EXPECT_EQ(Balance(*gateway), "100.00");
}

// One gateway takes all the cases in turn. A request that brought it down would therefore fail the
// cases after it and the balance query at the end, not just its own.
TEST(AccountAgainstGateway, HostileSoapRequestsGetAFaultAndTheGatewayServesOn) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.3", 0);
    ASSERT_TRUE(gateway);
    // Builds ten entities, each from l1 on being ten references to the one before. l0 has 2 bytes,
    // l1 expands to 20 and l9 to 2 x 10^9, about 2 GB, while the declarations themselves take well
    // under 1 KiB. A parser that expanded them would run out of memory or time.
    std::string laughs = "<!DOCTYPE x [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i) {
        std::string refs;
        for (int j = 0; j < 10; ++j) {
            refs += "&l" + std::to_string(i - 1) + ";";
        }
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + refs + "\">";
    }
    laughs += "]>";
    std::string deep;
    // 100,000 opening tags of 3 bytes and as many closing tags of 4 make 700,000 bytes. That is
    // below the limit of 1024 KiB, so the request is refused for its depth and not for its size.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</a>";
    }
    // Opens two elements and leaves them open; each case that uses it adds its content and then
    // closes both.
    const std::string balance = "<balance xmlns=\"http://tempuri.org/\"><sn>";
    const auto crafted = &testsupport::ManyAttributesAndBodies;
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    // Each case is meant to meet one limit. In the last one 64 attributes are just allowed, as
    // only more than 64 are refused, so the request gets as far as the check on its bodies. In the
    // unknown element's name the valid pair C3 BF and the stray FF are masked byte by byte, which
    // gives three question marks.
    const Case cases[] = {
        {"entity expansion", laughs + Envelope(balance + "&l9;</sn></balance>"),
         "the request declares a document type, which is refused"},
        {"deep nesting", Envelope(balance + deep + "</sn></balance>"),
         "the request nests elements deeper than 32"},
        {"huge text", Envelope(balance + std::string(2 * 1024 * 1024, 'x') + "</sn></balance>"),
         "the request is larger than 1024 KiB"},
        // Answers echo the request's bytes masked, so they stay UTF-8.
        {"an unknown element's bytes", Envelope("<N\xC3\xBF\xFF xmlns=\"http://tempuri.org/\"/>"),
         "the service has no operation \"N???\""},
        {"thousands of attributes", crafted(20000, 50000),
         "the request has an element with more than 64 attributes"},
        {"many bodies", crafted(64, 100000), "the request has more than one body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = Exchange(gateway->Address(), gateway->Port(),
                                         SoapPost("http://tempuri.org/balance", c.body));
        EXPECT_EQ(reply.status, 500) << reply.head;
        // The complete fault is expected, code and message, so a refusal for some other reason
        // does not pass. The printed reply is cut to 1000 bytes to keep a failure readable.
        EXPECT_NE(reply.body.find(Fault("soap:Client", c.message)), std::string::npos)
            << reply.body.substr(0, 1000);
    }
    // Shows two things: the gateway still answers after all of the cases, and none of them changed
    // the balance it started with.
    EXPECT_EQ(Balance(*gateway), "100.00");
}

TEST(AccountAgainstGateway, ABalanceThatIsNotAnAmountIsRefused) {
    TempDir dir;
    const auto settings = WriteSettings(dir.Path() / "g.ini", "127.0.0.1");
    // Each value breaks the format in its own way, among them a sign, a third decimal, an
    // exponent, a point with no digits after it and 13 digits before the point.
    for (const char* amount : {"-1", "1.234", "1e3", "", "1.", "1234567890123"}) {
        SCOPED_TRACE(amount);
        // Runs the gateway program directly, as it should end by itself with status 2 instead of
        // starting to serve. If it did serve, the 20 seconds bound the wait.
        const Finished run = RunToEnd(
            {GATEWAY_EXE, "--settings", settings.string(), "--port", "0", "--balance", amount},
            dir.Path(), 20s);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("\"" + std::string(amount) + "\" is not an amount"),
                  std::string::npos)
            << run.err;
    }
}

TEST(AccountAgainstGateway, ZeepReadsTheWsdlAndCallsTheAccountOperations) {
    TempDir dir;
    const auto gateway = DemoGateway::Start(dir.Path(), "127.0.0.3", 0, {"--report-delay", "0"});
    ASSERT_TRUE(gateway);
    const std::string id = SendFax(*gateway);
    const auto settings = WriteSettings(dir.Path() / "zeep.ini", gateway->Address());
    // The script gets the WSDL's URL and the settings file, so zeep learns the operations from the
    // gateway's own description and not from anything in this test.
    const Finished run = RunToEnd({"/usr/bin/python3", ZEEP_SCRIPT,
                                   "http://" + gateway->Address() + ":" +
                                       std::to_string(gateway->Port()) + "/webservice.asmx?WSDL",
                                   settings.string()},
                                  dir.Path(), 60s);
    EXPECT_EQ(run.status, 0) << run.err;
    // The gateway starts at its usual 100.00 and one fax costs 0.10, so balance and GetAllInfo
    // both show 99.90. The whole output is compared, including the -1 for the wrong pwd.
    EXPECT_EQ(run.out,
              "balance=99.90\n"
              "GetAllInfo=0,DEM-ACC-123-45678,99.90,fax-gateway-demo\n"
              "REPORT=0,1,1:01012345678:delivered, stored as " +
                  id +
                  "\n"
                  "balance with a wrong pwd=-1\n");
    ExpectNoSecret(run.out + run.err);
}

}  // namespace
}  // namespace toolstest
