// The bytes each binding sends and the reading of answers, good and hostile,
// against the registered descriptions of both WebServiceSoap forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "CraftedEnvelope.h"
#include "SharedValues.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/SafeXml.h"
#include "soapclient/Utf.h"
#include "soapclient/Wire.h"

namespace {

using namespace soapclient;
using ::testing::HasSubstr;
namespace ws = service::webservice;
using testsupport::kTempuriNs;

// These tests use no network: requests are built and answers parsed directly as strings, with a
// registry that is filled anew for each test.
class Wire : public ::testing::Test {
  protected:
    void SetUp() override {
        ws::RegisterWebservice(registry_, kTempuriNs);
        service::webservice1::RegisterWebservice1(registry_, kTempuriNs);
    }
    // For names that are known to be registered. The test of missing names calls FindOperation
    // itself, so that it can look at the error.
    Target Find(std::string_view name) const {
        return FindOperation(registry_, kTempuriNs, name).value();
    }
    // The operation matters as much as the body, because its description decides which element and
    // result type the answer must have.
    CallResult<Result> Parse(Binding binding, std::string_view operation, std::string_view body,
                             long status = 200) const {
        return ParseAnswer(binding, registry_, Find(operation), kTempuriNs, status, body);
    }

    service::InvokeRegistry registry_;
};

// Wraps a payload in a SOAP 1.1 envelope. It declares the xsi prefix so that a payload can use
// xsi:nil, and the payload itself must declare the service namespace.
std::string Envelope(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>" +
           std::string(body) + "</soap:Body></soap:Envelope>";
}

// Names are matched with their case: "report" and "REPORT" are two operations from two units, and
// "Balance" does not find "balance". The namespace must match too.
TEST_F(Wire, OperationsAreFoundInRegistrationOrderAndByExactName) {
    // Compared by address: a type is identified by its one description object, not by its name.
    EXPECT_EQ(Find("GetAllInfo").operation->result, &ws::RegistryInfo::StaticType());
    EXPECT_EQ(Find("report").registered->info->unit, "webservice1");
    EXPECT_EQ(Find("REPORT").registered->info->unit, "webservice");
    const auto missing = FindOperation(registry_, kTempuriNs, "Balance");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::UnknownOperation);
    EXPECT_EQ(missing.error().message, "the service has no operation \"Balance\"");
    EXPECT_FALSE(FindOperation(registry_, "urn:other", "balance"));
}

TEST_F(Wire, FormRequestHoldsTheFieldsInParameterOrderCodedAsTheFaxIs) {
    // The arguments hold characters with a meaning in a form body, so that joining the fields
    // without coding them would change the fields a reader sees.
    const auto request = BuildRequest(Binding::Form, registry_, Find("REPORT"), kTempuriNs,
                                      {Text(u"SN-1"), Text(u"D1 G"), Text(u"\u4F20&="), 7});
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->path, "/webservice.asmx/REPORT");
    EXPECT_EQ(request->headers,
              std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});
    // Traced by character: "-" becomes %2D, the space becomes +, U+4F20 is E4 BC A0 in UTF-8 and
    // so %E4%BC%A0, & becomes %26 and = becomes %3D. The integer 7 is written in decimal. Names
    // and order come from the description.
    EXPECT_EQ(request->body, "sn=SN%2D1&pwd=D1+G&ext=%E4%BC%A0%26%3D&node=7");
}

TEST_F(Wire, SoapRequestIsDocumentLiteralWithTheRegisteredAction) {
    // The number is -(2^53 + 1), which a double cannot hold exactly, so a detour through floating
    // point would show as a changed last digit. The password holds the characters that must be
    // escaped in markup.
    const auto request = BuildRequest(Binding::Soap, registry_, Find("report"), kTempuriNs,
                                      {Text(u"SN"), Text(u"<&>"), Int64{-9007199254740993LL}});
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->path, "/webservice.asmx");
    // The quotes are part of the SOAPAction value, and the action is the namespace followed by the
    // operation's name.
    EXPECT_EQ(request->headers,
              (std::vector<std::string>{"Content-Type: text/xml; charset=utf-8",
                                        "SOAPAction: \"http://tempuri.org/report\""}));
    // The whole body is compared byte for byte, so a change in the order of the namespace
    // declarations or in the spacing fails here, even where an XML reader would see the same
    // document.
    EXPECT_EQ(request->body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><report "
              "xmlns=\"http://tempuri.org/\"><sn>SN</sn><pwd>&lt;&amp;&gt;</pwd><maxid>"
              "-9007199254740993</maxid></report></soap:Body></soap:Envelope>");
}

// XML readers normalise line ends, so a raw CR would reach the service as LF, and a raw CR LF as a
// single LF. Writing CR as &#13; prevents both, while the LF can stay as it is.
TEST_F(Wire, ACarriageReturnInSoapTextArrivesAsOne) {
    const auto request = BuildRequest(Binding::Soap, registry_, Find("balance"), kTempuriNs,
                                      {Text(u"a\rb"), Text(u"c\r\nd")});
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_NE(request->body.find("<sn>a&#13;b</sn><pwd>c&#13;\nd</pwd>"), std::string::npos)
        << request->body;
    // A reader turns a raw CR into LF; the reference survives.
    pugi::xml_document document;
    // The request is read back with the project's own loader, to show what a receiver gets and not
    // only what was written.
    const auto root = LoadLimited(document, request->body);
    ASSERT_TRUE(root) << root.error().message;
    // Steps from the envelope to its body and then to the balance element, whose children are the
    // parameters.
    const pugi::xml_node call = root->first_child().first_child();
    EXPECT_STREQ(call.child("sn").text().get(), "a\rb");
    EXPECT_STREQ(call.child("pwd").text().get(), "c\r\nd");
}

// Arguments must fit the description in number and in exact type before a request is built.
// Nothing is converted: the text "1" is refused for an int, and the Integer 1 is refused for a
// long although its value would fit.
TEST_F(Wire, ArgumentsAreCheckedAgainstTheDescription) {
    struct Case {
        std::string_view label;
        Binding binding;
        std::string_view operation;
        std::vector<Argument> arguments;
        std::string message;
    };
    // The messages use the schema names int, long and string, not the C++ type names. The last
    // three cases concern characters that XML 1.0 cannot carry even as a character reference, so
    // escaping them is no way out and the call has to be refused.
    const Case cases[] = {
        {"too few", Binding::Form, "balance", {Text(u"sn")}, "balance takes 2 arguments, not 1"},
        {"text for an int",
         Binding::Form,
         "REPORT",
         {Text(u"a"), Text(u"b"), Text(u"c"), Text(u"1")},
         "argument node of REPORT is int, not string"},
        {"int for a long",
         Binding::Soap,
         "report",
         {Text(u"a"), Text(u"b"), Integer{1}},
         "argument maxid of report is long, not int"},
        {"control character in SOAP",
         Binding::Soap,
         "balance",
         {Text(u"a"), Text(u"b\u0001")},
         "argument pwd holds a control character that XML cannot carry"},
        {"U+FFFE in SOAP",
         Binding::Soap,
         "balance",
         {Text(u"a"), Text(u"b\uFFFE")},
         "argument pwd holds U+FFFE or U+FFFF, which XML cannot carry"},
        {"U+FFFF in SOAP",
         Binding::Soap,
         "balance",
         {Text(u"\uFFFF"), Text(u"b")},
         "argument sn holds U+FFFE or U+FFFF, which XML cannot carry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto request =
            BuildRequest(c.binding, registry_, Find(c.operation), kTempuriNs, c.arguments);
        ASSERT_FALSE(request);
        // Each case must fail with the same kind; only the message tells the causes apart.
        EXPECT_EQ(request.error().kind, ErrorKind::BadArguments);
        EXPECT_EQ(request.error().message, c.message);
    }
}

// Both bindings must give the same kind of text result, whether the text came plain, with
// entities, in CDATA or not at all.
TEST_F(Wire, TextAnswersInBothBindings) {
    // The bytes E4 BC A0 are U+4F20 in UTF-8, and &amp; is decoded to a single &. The XML
    // declaration and the line break before the root must not get in the way.
    const auto form = Parse(Binding::Form, "balance",
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string "
                            "xmlns=\"http://tempuri.org/\">12.5 \xE4\xBC\xA0 &amp;</string>");
    ASSERT_TRUE(form) << form.error().message;
    EXPECT_EQ(std::get<Text>(*form), u"12.5 \u4F20 &");
    // CDATA counts as ordinary text, so the result is "-3" without the section marks.
    const auto soap =
        Parse(Binding::Soap, "balance",
              Envelope("<balanceResponse xmlns=\"http://tempuri.org/\"><balanceResult>"
                       "<![CDATA[-3]]></balanceResult></balanceResponse>"));
    ASSERT_TRUE(soap) << soap.error().message;
    EXPECT_EQ(std::get<Text>(*soap), u"-3");
    // A response without its result element is an empty text, not an error. The b prefix also
    // shows that elements are matched by namespace and local name, not by prefix.
    const auto absent = Parse(Binding::Soap, "balance",
                              Envelope("<b:balanceResponse xmlns:b=\"http://tempuri.org/\"/>"));
    ASSERT_TRUE(absent) << absent.error().message;
    EXPECT_EQ(std::get<Text>(*absent), u"");
}

// Child elements are matched to properties by name, at the top level and inside nested records and
// arrays. Form has the record itself as root, while SOAP wraps it in response and result elements.
TEST_F(Wire, RecordsAreFilledByPropertyName) {
    // DISCOUNT is sent empty and AGENTID is not sent at all. Both are accepted, and the property
    // that was not sent stays empty.
    const auto info = Parse(Binding::Form, "GetAllInfo",
                            "<RegistryInfo xmlns=\"http://tempuri.org/\"><BALANCE>9.5</BALANCE>"
                            "<RESULT>0</RESULT><DISCOUNT/></RegistryInfo>");
    ASSERT_TRUE(info) << info.error().message;
    const auto& record = std::get<Record>(*info);
    ASSERT_NE(record, nullptr);
    const auto* typed = dynamic_cast<const ws::RegistryInfo*>(record.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->BALANCE, u"9.5");
    EXPECT_EQ(typed->RESULT, u"0");
    EXPECT_EQ(typed->AGENTID, u"");

    // Numbers follow the schema's spelling: "+1" is 1, and the spaces around " 2 " are ignored.
    // The second Body is marked nil.
    const auto report = Parse(
        Binding::Soap, "REPORT",
        Envelope("<REPORTResponse xmlns=\"http://tempuri.org/\"><REPORTResult><result>+1</result>"
                 "<total_num> 2 </total_num><bodys><Body><id>7</id><recvtel>010</recvtel></Body>"
                 "<Body xsi:nil=\"true\"/><Body><id>8</id></Body></bodys></REPORTResult>"
                 "</REPORTResponse>"));
    ASSERT_TRUE(report) << report.error().message;
    const auto* batch = dynamic_cast<const ws::Report*>(std::get<Record>(*report).get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->result, 1);
    EXPECT_EQ(batch->total_num, 2);
    // The nil item keeps its place as a null pointer, so "8" is at index 2 and not 1. Code that
    // walks the array must expect null entries.
    ASSERT_EQ(batch->bodys.size(), 3u);
    EXPECT_EQ(batch->bodys[0]->id, u"7");
    EXPECT_EQ(batch->bodys[0]->recvtel, u"010");
    EXPECT_EQ(batch->bodys[1], nullptr);
    EXPECT_EQ(batch->bodys[2]->id, u"8");

    // Here the root element is the array itself, so the result is the Records alternative and not
    // a Record.
    const auto messages =
        Parse(Binding::Form, "RECSMS_UTF8",
              "<ArrayOfMOBody xmlns=\"http://tempuri.org/\"><MOBody><sender>139</sender>"
              "<content>hi</content></MOBody></ArrayOfMOBody>");
    ASSERT_TRUE(messages) << messages.error().message;
    const auto& items = std::get<Records>(*messages);
    ASSERT_EQ(items.size(), 1u);
    // The cast to a reference throws if the item has another type, so no null check is needed.
    EXPECT_EQ(dynamic_cast<const ws::MOBody&>(*items[0]).content, u"hi");

    // -1.5E3 is -1.5 times 1000. Both numbers are exact in binary, which is why plain equality
    // works here.
    const auto gaoDuan =
        Parse(Binding::Form, "SetGaoDuan", "<double xmlns=\"http://tempuri.org/\">-1.5E3</double>");
    ASSERT_TRUE(gaoDuan) << gaoDuan.error().message;
    EXPECT_EQ(std::get<Double>(*gaoDuan), -1500.0);
}

// A fault in the body decides the outcome, not the HTTP status. With 200 it must not be read as a
// result, and with 500 it must not shrink to a bare status error.
TEST_F(Wire, ASoapFaultIsAnErrorWithItsCodeAndStringWhateverTheStatus) {
    for (const long status : {500L, 200L}) {
        SCOPED_TRACE(status);
        const auto fault =
            Parse(Binding::Soap, "balance",
                  Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>"
                           "Server did not recognize the value</faultstring><detail/>"
                           "</soap:Fault>"),
                  status);
        ASSERT_FALSE(fault);
        EXPECT_EQ(fault.error().kind, ErrorKind::Fault);
        EXPECT_EQ(fault.error().faultCode, "soap:Client");
        EXPECT_EQ(fault.error().faultString, "Server did not recognize the value");
        EXPECT_EQ(fault.error().httpStatus, status);
        // The message joins code and string with ": ", while the separate fields keep the two
        // parts for callers that test them.
        EXPECT_EQ(
            fault.error().message,
            "the service answered with a fault: soap:Client: Server did not recognize the value");
    }
}

// Builds well-formed nesting: Nested(2) is <a><a></a></a>. Each level costs seven bytes, so a
// depth of 100000 is 700000 bytes, under the 1024 KiB size limit; it is the depth limit that
// refuses it.
std::string Nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// Each answer must end as an error with an exact kind and message, without a crash and without a
// partly filled result.
TEST_F(Wire, BadAndHostileAnswersAreClearErrors) {
    // lol3 names lol2 repeatedly and lol2 names lol repeatedly, so the text multiplies at each
    // level. The expected error is about the document type itself, so nothing has to be expanded
    // to refuse it.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\"><!ENTITY lol3 "
        "\"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<string xmlns=\"http://tempuri.org/\">&lol3;</string>";
    struct Case {
        std::string_view label;
        Binding binding;
        std::string_view operation;
        std::string body;
        // Most cases use 200, so that only the body can be the reason for refusal. The two
        // HttpStatus cases use 500 and 503, and their message gives the status alone: the echoed
        // SECRETDIGEST is not in it.
        long status;
        ErrorKind kind;
        // Compared in full, including offsets. "Balance: 12" has 11 bytes, so byte 11 in its
        // message is the end of the input.
        std::string message;
    };
    // Several cases sit right at a limit. The huge text is kMaxAnswerBytes long before its tags
    // are added, so it is just over. 2147483648 is 2^31, one more than an int holds. "inf" is
    // accepted by C's number parsing, but the schema spells it INF. C0 AF is an overlong form that
    // UTF-8 forbids. In the last case 64 attributes are still allowed, so the number of bodies is
    // what gets reported.
    const Case cases[] = {
        {"entity expansion", Binding::Form, "balance", laughs, 200, ErrorKind::BadAnswer,
         "the answer declares a document type, which is refused"},
        {"external entity", Binding::Form, "balance",
         "<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><string "
         "xmlns=\"http://tempuri.org/\">&x;</string>",
         200, ErrorKind::BadAnswer, "the answer declares a document type, which is refused"},
        {"deep nesting", Binding::Soap, "balance", Envelope(Nested(100000)), 200,
         ErrorKind::BadAnswer, "the answer nests elements deeper than 32"},
        {"huge text", Binding::Form, "balance",
         "<string xmlns=\"http://tempuri.org/\">" + std::string(kMaxAnswerBytes, 'x') + "</string>",
         200, ErrorKind::BadAnswer, "the answer is larger than 1024 KiB"},
        {"not XML", Binding::Form, "balance", "Balance: 12", 200, ErrorKind::BadAnswer,
         "the answer is not XML: No document element found at byte 11"},
        {"wrong record type", Binding::Form, "GetAllInfo",
         "<Report xmlns=\"http://tempuri.org/\"><result>0</result></Report>", 200,
         ErrorKind::BadAnswer,
         "the answer is \"Report\" in \"http://tempuri.org/\", not RegistryInfo in "
         "\"http://tempuri.org/\""},
        {"wrong namespace", Binding::Form, "balance", "<string xmlns=\"urn:x\">1</string>", 200,
         ErrorKind::BadAnswer,
         "the answer is \"string\" in \"urn:x\", not string in \"http://tempuri.org/\""},
        {"wrong response element", Binding::Soap, "balance",
         Envelope("<GetBalanceResponse xmlns=\"http://tempuri.org/\"/>"), 200, ErrorKind::BadAnswer,
         "the SOAP body holds \"GetBalanceResponse\" in \"http://tempuri.org/\", not "
         "balanceResponse in \"http://tempuri.org/\""},
        {"unknown property", Binding::Form, "GetAllInfo",
         "<RegistryInfo xmlns=\"http://tempuri.org/\"><MONEY>1</MONEY></RegistryInfo>", 200,
         ErrorKind::BadAnswer, "RegistryInfo has no property \"MONEY\""},
        {"wrong array item", Binding::Form, "RECSMS",
         "<ArrayOfMOBody xmlns=\"http://tempuri.org/\"><Body/></ArrayOfMOBody>", 200,
         ErrorKind::BadAnswer, "ArrayOfMOBody holds \"Body\" where MOBody is expected"},
        {"int out of range", Binding::Form, "REPORT",
         "<Report xmlns=\"http://tempuri.org/\"><result>2147483648</result></Report>", 200,
         ErrorKind::BadAnswer, "result is not an int (out of range): \"2147483648\""},
        {"int with junk", Binding::Form, "REPORT",
         "<Report xmlns=\"http://tempuri.org/\"><total_num>12abc</total_num></Report>", 200,
         ErrorKind::BadAnswer, "total_num is not an int: \"12abc\""},
        {"double spelled as C does", Binding::Form, "SetGaoDuan",
         "<double xmlns=\"http://tempuri.org/\">inf</double>", 200, ErrorKind::BadAnswer,
         "double is not a double: \"inf\""},
        {"markup in text", Binding::Form, "balance",
         "<string xmlns=\"http://tempuri.org/\">1<b>2</b></string>", 200, ErrorKind::BadAnswer,
         "element string holds markup where text is expected"},
        {"not UTF-8", Binding::Form, "balance",
         "<string xmlns=\"http://tempuri.org/\">\xC0\xAF</string>", 200, ErrorKind::BadAnswer,
         "the text of string is not UTF-8: bytes from 0 are not a valid UTF-8 character"},
        {"not a SOAP envelope", Binding::Soap, "balance",
         "<string xmlns=\"http://tempuri.org/\">1</string>", 200, ErrorKind::BadAnswer,
         "the answer is not a SOAP 1.1 envelope"},
        {"form status 500 echoing the request", Binding::Form, "balance",
         "System.InvalidOperationException: pwd=SECRETDIGEST", 500, ErrorKind::HttpStatus,
         "the service answered with HTTP status 500"},
        {"SOAP status 503 without a fault", Binding::Soap, "balance", "<html>busy</html>", 503,
         ErrorKind::HttpStatus, "the service answered with HTTP status 503"},
        {"thousands of attributes", Binding::Soap, "balance",
         testsupport::ManyAttributesAndBodies(20000, 50000), 200, ErrorKind::BadAnswer,
         "the answer has an element with more than 64 attributes"},
        {"many bodies", Binding::Soap, "balance", testsupport::ManyAttributesAndBodies(64, 100000),
         200, ErrorKind::BadAnswer, "the SOAP answer has more than one body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = Parse(c.binding, c.operation, c.body, c.status);
        // Stops at a case that was wrongly accepted, because error() has nothing to give when
        // there is a result.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().message, c.message);
    }
}

// The two directions differ: FromUtf8 refuses bad input, while ToUtf8 replaces what it cannot
// code.
TEST(Utf, RoundTripsAndRefusesWhatIsNotUtf8) {
    // One character for each UTF-8 length: one, two, three and four bytes. The last is a surrogate
    // pair in UTF-16, so the five units of this string become ten bytes.
    const std::u16string text = u"a\u00E9\u4F20\U0001F600";
    const std::string utf8 = ToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE4\xBC\xA0\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8(utf8).value(), text);
    // A lone surrogate has no UTF-8 form and comes out as U+FFFD, bytes EF BF BD. Such a text
    // therefore does not survive a round trip.
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
    // In order: a continuation byte with no lead, an overlong two-byte and an overlong three-byte
    // form of zero, a sequence cut short, the surrogate U+D800, and a value above U+10FFFF.
    for (std::string_view bad :
         {"\x80", "\xC0\x80", "\xE0\x80\x80", "\xE4\xBC", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        // PrintToString escapes the bytes, which could not be shown as text in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        EXPECT_FALSE(FromUtf8(bad));
    }
}

}  // namespace
