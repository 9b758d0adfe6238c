// faxaccount: its argument checks and output in-process, and its commands end
// to end against a spyne SOAP server, and a hostile peer, on the gateway's
// port over loopback.
#include <stdlib.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "SharedValues.h"
#include "SpyneServer.h"
#include "fax/FieldCoding.h"
#include "fax/Utf8.h"
#include "faxaccount/AccountCommand.h"
#include "faxaccount/Output.h"
#include "service/webservice.h"

namespace {

using namespace faxaccount;
using ::testing::HasSubstr;
using ::testing::Not;
namespace ws = service::webservice;
using testsupport::kTempuriNs;

constexpr std::string_view kSerial = "SDK-BBX-010-18057";
// A text that occurs nowhere else, so finding it in the output can only mean a leak.
constexpr std::string_view kPassword = "Pw-9b1d-not-for-output";

// The lookup is used without a check, so the name must be one the service description knows.
const service::OperationInfo& Operation(std::string_view name) {
    return *ws::WebServiceSoapInfo().FindOperation(name);
}

TEST(FaxaccountArguments, NamesAndTypesAreCheckedAgainstTheDescription) {
    struct Case {
        std::string_view label;
        std::string_view operation;
        std::vector<std::string> given;
        std::string message;  // empty: accepted
    };
    // Where several things could be said, the message names the argument at fault. 2147483648 is
    // one more than the largest int, and 1.5 is refused, not cut to 1.
    const Case cases[] = {
        {"all given", "REPORT", {"node=-5", "ext=12"}, ""},
        {"unknown name",
         "REPORT",
         {"nodes=1"},
         "REPORT has no parameter \"nodes\" (it takes: ext, node)"},
        {"name of no parameter at all",
         "balance",
         {"x=1"},
         "balance has no parameter \"x\" (it takes: nothing)"},
        {"credentials come from the settings",
         "balance",
         {"pwd=abc"},
         "pwd comes from the settings file and cannot be given"},
        {"missing", "REPORT", {"ext=1"}, "REPORT needs node=VALUE"},
        {"twice", "REPORT", {"ext=1", "ext=2", "node=1"}, "ext is given twice"},
        {"not an int",
         "REPORT",
         {"ext=1", "node=1.5"},
         "node=1.5 is not an int (a whole number from -2147483648 to 2147483647)"},
        {"int out of range",
         "mo2",
         {"maxID=2147483648"},
         "maxID=2147483648 is not an int (a whole number from -2147483648 to 2147483647)"},
        {"not NAME=VALUE", "REPORT", {"node"}, "\"node\" is not NAME=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // "DIG" takes the place of the password's digest. The serial and the digest come from the
        // caller, which is why pwd in the given list is refused.
        const auto arguments = ArgumentsFromText(Operation(c.operation), c.given, kSerial, "DIG");
        if (c.message.empty()) {
            ASSERT_TRUE(arguments) << arguments.error().message;
            // The values below belong to the one accepted row. It gives node before ext, yet the
            // result has the order sn, pwd, ext, node: the description sets the order, not the
            // command line.
            ASSERT_EQ(arguments->size(), 4u);
            EXPECT_EQ(std::get<service::Text>((*arguments)[0]), u"SDK-BBX-010-18057");
            EXPECT_EQ(std::get<service::Text>((*arguments)[1]), u"DIG");
            // Text although it looks like a number, while node becomes an Integer: the types come
            // from the description too.
            EXPECT_EQ(std::get<service::Text>((*arguments)[2]), u"12");
            EXPECT_EQ(std::get<service::Integer>((*arguments)[3]), -5);
        } else {
            ASSERT_FALSE(arguments);
            EXPECT_EQ(arguments.error().message, c.message);
        }
    }
}

TEST(FaxaccountOutput, RecordsAsAlignedLinesTablesAndJson) {
    ws::Report report;
    report.result = 0;
    report.total_num = 2;
    report.bodys.push_back(std::make_unique<ws::Body>());
    report.bodys[0]->id = u"41";
    report.bodys[0]->recvtel = u"\u4F20\u771F";  // two characters, four cells wide
    report.bodys[0]->content = u"\u4F20\u771F ok";
    // A list may hold a null record. It is shown as a row of dashes, which sets it apart from a
    // record with empty fields, whose cells stay blank.
    report.bodys.push_back(nullptr);
    // Columns are padded by cells on the screen, not by characters or bytes: the two wide
    // characters take 4 cells, and 13 spaces lead to the content column at 7+2+6+2 = 17. Blanks at
    // the end of a row are dropped.
    EXPECT_EQ(RecordLines(report),
              "result:    0\n"
              "total_num: 2\n"
              "\n"
              "bodys:\n"
              "id  recvtel  sender  content  recdate\n"
              "41  \u4F20\u771F             \u4F20\u771F ok\n"
              "-   -        -       -        -\n");
    soapclient::Result result = soapclient::Record(std::make_unique<ws::Report>());
    // An empty list is still written, as [].
    EXPECT_EQ(Json(result), "{\"result\":0,\"total_num\":0,\"bodys\":[]}");
    EXPECT_EQ(Json(soapclient::Result(service::Text(u"a\"\n"))), "\"a\\\"\\u000a\"");
    // JSON has no way to write infinity, so it becomes null.
    EXPECT_EQ(Json(soapclient::Result(service::Double(1.0 / 0.0))), "null");
}

// A settings file for the account, mode 0600, in a folder of its own.
class SettingsFile {
  public:
    explicit SettingsFile(const std::string& host) {
        // mkdtemp writes the folder's real name over the Xs, so this must be an array of its own
        // and not a pointer to a literal.
        char pattern[] = "/tmp/faxaccount-test-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        path_ = dir_ / "settings.ini";
        // The stream is a temporary and is closed at the end of the statement, so the text is on
        // disk before the mode is changed.
        std::ofstream(path_) << "[ServiceSettings]\nAccountSerial=" << kSerial
                             << "\nAccountPassword=" << kPassword << "\nServiceHost=" << host
                             << "\nServiceNamespace=" << kTempuriNs
                             << "\nFaxDestination=01012345678\n";
        // The loader refuses a file that others may read, so without this the tests would depend
        // on the umask.
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // Removes the folder with the file in it, so the object has to outlive each command that is
    // given its path.
    ~SettingsFile() { std::filesystem::remove_all(dir_); }
    std::string Path() const { return path_.string(); }

  private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

// What one run of the program left behind: its exit status and the text of both output streams.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in this process with strings for its streams. A null input means there is no
// standard input at all, an empty string one that ends at once.
Ran RunWith(std::vector<std::string> args, const std::string* input = nullptr) {
    args.insert(args.begin(), "faxaccount");
    // The pointers lead into the strings of args, so args must not change from here on. The
    // program's name went in first because argv[0] is not read as an argument.
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input != nullptr ? *input : std::string());
    const int status = RunFaxaccount(static_cast<int>(argv.size()), argv.data(),
                                     {out, err, input != nullptr ? &in : nullptr});
    return {status, out.str(), err.str()};
}

// A secret argument given as NAME=- is read from standard input, a line
// each in order, and sent as if typed on the command line.
TEST(FaxaccountArguments, NameDashReadsTheValueFromStandardInput) {
    const auto peer = testsupport::LoopbackServer::AtGatewayPort(
        testsupport::LoopbackServer::Answer(testsupport::LoopbackServer::Response(
            200, "OK", "<string xmlns=\"http://tempuri.org/\">0</string>")));
    ASSERT_NE(peer, nullptr);
    const SettingsFile settings(peer->Address());
    // Ends as a line from Windows does: the CR has to go as well as the LF, or it would become
    // part of the password.
    const std::string input = "n3w-Secret\r\n";
    const Ran ran = RunWith({"--settings", settings.Path(), "call", "UDPPwd", "newpwd=-"}, &input);
    EXPECT_EQ(ran.status, 0) << ran.err;
    ASSERT_EQ(peer->Requests().size(), 1U);
    // The whole value, its CR LF taken off, is the last field of the body.
    EXPECT_TRUE(peer->Requests()[0].ends_with("&newpwd=n3w%2DSecret")) << peer->Requests()[0];

    const std::string none;
    // Both ways of having no line are tried: no stream, and a stream that is already at its end.
    for (const std::string* given : {static_cast<const std::string*>(nullptr), &none}) {
        const Ran refused =
            RunWith({"--settings", settings.Path(), "call", "UDPPwd", "newpwd=-"}, given);
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr("no line on standard input for newpwd=-"));
    }
    // Still only the first request: the command was refused before anything was sent.
    EXPECT_EQ(peer->Requests().size(), 1U);
}

TEST(FaxaccountCommands, EachCommandAgainstASpyneGatewayOverSoap) {
    std::string address;
    // Starting the server also fills in address, which the settings file below needs, so this has
    // to come first.
    const auto server = testsupport::SpyneServer::StartOn8060(kTempuriNs, address);
    ASSERT_NE(server, nullptr) << "no spyne server on port 8060 of 127.0.3.x";
    const SettingsFile settings(address);
    // The digest of the serial followed by the password is what can be sent in place of the
    // password. It is worked out here only to prove that no output shows it.
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Status 1 means that the call failed, 2 that the command line was wrong. Names are matched by
    // case: "balance" exists and "Balance" does not. REPORT can be run as a command with --ext and
    // --node, or through call with NAME=VALUE.
    const Case cases[] = {
        {{"balance"}, 0, "balance of SDK-BBX-010-18057: 88.25\n", ""},
        {{"report", "--from", "41"}, 0, "42,01012345678,DELIVRD\n", ""},
        {{"REPORT", "--ext", "77", "--node", "40"},
         0,
         "result:    0\n"
         "total_num: 2\n"
         "\n"
         "bodys:\n"
         "id  recvtel      sender  content  recdate\n"
         "40  01012345670  77      DELIVRD  2026-12-16 05:00:00\n"
         "41  01012345671  77      DELIVRD  2026-12-16 05:01:00\n",
         ""},
        {{"received"},
         0,
         "total_num  this_num  recvtel  sender       content  recdate\n"
         "1          1         1065     13900000000  \u5DF2\u6536\u5230   2026-12-16 05:10:00\n",
         ""},
        {{"--json", "call", "GetAllInfo"},
         0,
         "{\"RESULT\":\"0\",\"REGISTRYCODE\":\"SDK-BBX-010-18057\",\"SERVICECODE\":\"\","
         "\"BALANCE\":\"88.25\",\"CREATEDATE\":\"\",\"REGISTRYSTATEID\":\"\",\"PRIORITY\":\"\","
         "\"FIRSTREGISTRYDATE\":\"\",\"REGISTRYDATE\":\"\",\"AGENTID\":\"\",\"PRODUCTNAME\":"
         "\"\u4F20\u771F\",\"DESTMOBILE\":\"\",\"FLAG\":\"\",\"REPLYCONTENT\":\"\",\"ISRETURN\":"
         "\"\","
         "\"VERSION\":\"\",\"GRADE\":\"\",\"PARENT\":\"\",\"SUBSIDIARY\":\"\",\"ROLES\":\"\","
         "\"BALSTATUS\":\"\",\"DISCOUNT\":\"0.9\"}\n",
         ""},
        {{"call", "GetBalance"},
         1,
         "",
         "faxaccount: GetBalance failed: the service answered with a fault: "},
        {{"call", "REPORT", "node=x", "ext=1"},
         2,
         "",
         "faxaccount: node=x is not an int (a whole number from -2147483648 to 2147483647)\n"},
        {{"call", "Balance"},
         2,
         "",
         "faxaccount: the service has no operation \"Balance\" (see faxaccount call --help)\n"},
        {{"--binding", "xml", "balance"}, 2, "", "faxaccount: --binding: "},
    };
    const std::vector<std::string> options = {"--settings", settings.Path(), "--binding", "soap"};
    for (const Case& c : cases) {
        // The program's options before the subcommand, and after it.
        std::vector<std::string> before = options;
        before.insert(before.end(), c.args.begin(), c.args.end());
        std::vector<std::string> after = c.args;
        after.insert(after.end(), options.begin(), options.end());
        // Options must work on either side of the subcommand, with the same result.
        for (const std::vector<std::string>& args : {before, after}) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const Ran ran = RunWith(args);
            EXPECT_EQ(ran.status, c.status) << ran.err;
            EXPECT_EQ(ran.out, c.out);
            // Compared as a beginning only, because the rest of a fault's text is the server's own
            // wording.
            EXPECT_THAT(ran.err, ::testing::StartsWith(c.err));
            for (const std::string& shown : {ran.out, ran.err}) {
                EXPECT_THAT(shown, Not(HasSubstr(digest)));
                EXPECT_THAT(shown, Not(HasSubstr(std::string(kPassword))));
            }
        }
    }
    // The lines of info line up after the longest name.
    for (const Ran& info :
         {RunWith({"--settings", settings.Path(), "--binding", "soap", "info"}),
          RunWith({"info", "--settings", settings.Path(), "--binding", "soap"})}) {
        ASSERT_EQ(info.status, 0) << info.err;
        // "FIRSTREGISTRYDATE:" has 18 characters, so values start after 19; "BALANCE:" has 8 and
        // gets 11 spaces. A name with an empty value is followed directly by the line break.
        EXPECT_THAT(info.out, HasSubstr("\nBALANCE:           88.25\n"));
        EXPECT_THAT(info.out, HasSubstr("\nFIRSTREGISTRYDATE:\n"));
    }
}

TEST(FaxaccountCommands, NoGatewayIsAFailedCallAndBadSettingsAUsageError) {
    // 127.0.3.255 on port 8060: nothing listens there.
    const SettingsFile nobody("127.0.3.255");
    const Ran refused = RunWith({"--settings", nobody.Path(), "balance"});
    // A gateway that cannot be reached is a failed call, since the command line and the settings
    // were in order.
    EXPECT_EQ(refused.status, kExitCallFailed);
    EXPECT_THAT(refused.err,
                HasSubstr("faxaccount: balance failed: cannot connect to 127.0.3.255:8060"));

    const Ran missing = RunWith({"--settings", "/nonexistent/settings.ini", "balance"});
    // The settings are read before anything is sent, so a missing file counts as a usage error and
    // is named in the message.
    EXPECT_EQ(missing.status, kExitUsage);
    EXPECT_THAT(missing.err, HasSubstr("/nonexistent/settings.ini"));
}

// What a terminal must never be sent: escape, OSC, bell, carriage return,
// C1 controls, bytes that are not UTF-8.
void ExpectSafeForATerminal(const std::string& shown) {
    for (std::size_t i = 0; i < shown.size();) {
        // Goes by whole characters and not by bytes: C2 9B is the control U+009B, but a byte 9B
        // inside a longer character is no control. A broken sequence stops the loop before its
        // length is used.
        const fax::Utf8Char c = fax::DecodeUtf8(shown, i);
        ASSERT_TRUE(c.valid) << "byte " << i << " of " << ::testing::PrintToString(shown);
        // The line break is the one control allowed, so even a tab fails here.
        ASSERT_TRUE(c.value == '\n' ||
                    (c.value >= 0x20 && c.value != 0x7F && (c.value < 0x80 || c.value > 0x9F)))
            << "U+" << std::hex << static_cast<unsigned>(c.value) << " at byte " << std::dec << i
            << " of " << ::testing::PrintToString(shown.substr(0, 300));
        i += c.length;
    }
}

// The body goes in as it is, with no escaping, so a test can send bytes that XML does not allow.
std::string SoapReply(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           std::string(body) + "</soap:Body></soap:Envelope>";
}

std::string SoapFault(std::string_view code, std::string_view text) {
    return SoapReply("<soap:Fault><faultcode>" + std::string(code) + "</faultcode><faultstring>" +
                     std::string(text) + "</faultstring></soap:Fault>");
}

TEST(FaxaccountHostilePeer, WhatItSaysReachesTheTerminalCleanShortAndWithoutTheDigest) {
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    // The digest is hex, so a peer can echo it in capitals and it still gives the same value away.
    // Hiding it must not depend on the case of its letters.
    std::string upperDigest = digest;
    for (char& c : upperDigest) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Window title, clipboard write, clear screen, a carriage return that
    // overwrites the line, a C1 control sequence, bytes that are not UTF-8,
    // a bidirectional override, and the request echoed back.
    const std::string hostile =
        "\x1b]0;owned\x07 \x1b]52;c;cm0gLXJm\x07 \x1b[2J\rfake \xc2\x9b"
        "31m \xff\xfe \xe2\x80\xae txt pwd=" +
        digest + " " + upperDigest;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int replyStatus;
        std::string reply;
        int status;
        std::string shown;  // a piece of what must be shown, out and err together
    };
    const Case cases[] = {
        {"fault, status 500",
         {"--binding", "soap", "balance"},
         500,
         SoapFault("soap:Server\x1b[2J", hostile),
         1,
         "faxaccount: balance failed: the service answered with a fault: soap:Server\xEF\xBF\xBD"
         "[2J: \xEF\xBF\xBD]0;owned\xEF\xBF\xBD \xEF\xBF\xBD]52;c;cm0gLXJm"},
        {"fault, status 200, --json",
         {"--binding", "soap", "--json", "balance"},
         200,
         SoapFault("soap:Server", hostile),
         1,
         "fake \xEF\xBF\xBD"
         "31m"},
        {"a 900 KB fault",
         {"--binding", "soap", "balance"},
         500,
         SoapFault("soap:Server", std::string(900 * 1000, 'w')),
         1,
         "www\xE2\x80\xA6\n"},
        {"a text result",
         {"--binding", "soap", "balance"},
         200,
         SoapReply("<balanceResponse xmlns=\"http://tempuri.org/\"><balanceResult>\x1b[2J"
                   "12.50\x07</balanceResult></balanceResponse>"),
         0,
         "\xEF\xBF\xBD[2J12.50\xEF\xBF\xBD\n"},
        {"a text result in JSON",
         {"--binding", "soap", "--json", "balance"},
         200,
         SoapReply("<balanceResponse xmlns=\"http://tempuri.org/\"><balanceResult>\x1b[2J"
                   "\xc2\x9b pwd=" +
                   digest + "</balanceResult></balanceResponse>"),
         0,
         "\"\\u001b[2J\\u009b pwd=***\"\n"},
        {"the form binding's echo",
         {"balance"},
         200,
         "<string xmlns=\"http://tempuri.org/\">sn=x&amp;pwd=" + digest + "</string>",
         0,
         "sn=x&pwd=***\n"},
        {"a record's values",
         {"--binding", "soap", "info"},
         200,
         SoapReply("<GetAllInfoResponse xmlns=\"http://tempuri.org/\"><GetAllInfoResult>"
                   "<RESULT>0</RESULT><BALANCE>\x1b]0;x\x07" +
                   digest + "</BALANCE></GetAllInfoResult></GetAllInfoResponse>"),
         0,
         "BALANCE:           \xEF\xBF\xBD]0;x\xEF\xBF\xBD***\n"},
        {"a type error quotes the echo",
         {"call", "SetGaoDuan", "gd=1"},
         200,
         "<double xmlns=\"http://tempuri.org/\">" + digest + "</double>",
         1,
         "double is not a double: \"***\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is fixed when the server is made, so each case gets a server of its own, and a
        // settings file with that server's address.
        const auto peer = testsupport::LoopbackServer::AtGatewayPort(
            testsupport::LoopbackServer::Answer(testsupport::LoopbackServer::Response(
                c.replyStatus, c.replyStatus == 200 ? "OK" : "Internal Server Error", c.reply)));
        ASSERT_NE(peer, nullptr);
        const SettingsFile settings(peer->Address());
        std::vector<std::string> args = {"--settings", settings.Path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran ran = RunWith(args);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        // Results go to one stream and failures to the other; joining them lets a row give just
        // the text to look for.
        EXPECT_THAT(ran.out + ran.err, HasSubstr(c.shown));
        ExpectSafeForATerminal(ran.out);
        ExpectSafeForATerminal(ran.err);
        // Holds for every case, but it is the fault of 900000 letters that puts it to the test.
        EXPECT_LT(ran.err.size(), 1000U);
        // Looks for the digest in both cases of its letters and for the password itself, over both
        // streams.
        for (const std::string& secret : {digest, upperDigest, std::string(kPassword)}) {
            EXPECT_THAT(ran.out + ran.err, Not(HasSubstr(secret)));
        }
    }
}

TEST(FaxaccountArguments, AnArgumentXmlCannotCarryIsABadCommandLine) {
    // Refused before anything is sent: no peer is needed.
    const SettingsFile settings("127.0.3.255");
    // The escape character, U+FFFE and U+FFFF. The last two are well-formed UTF-8, so a check of
    // the encoding alone would let them pass, but XML 1.0 does not allow them.
    for (const char* content : {"content=\x1b", "content=\xef\xbf\xbe", "content=\xef\xbf\xbf"}) {
        SCOPED_TRACE(content);
        const Ran ran = RunWith({"--settings", settings.Path(), "--binding", "soap", "call",
                                 "SendSMS", "mobile=1", content});
        // The status also proves that nothing was sent: no server listens at that address, so an
        // attempt would have ended in kExitCallFailed.
        EXPECT_EQ(ran.status, kExitUsage) << ran.err;
        EXPECT_THAT(ran.err, HasSubstr("argument content holds "));
        EXPECT_THAT(ran.err, HasSubstr("XML cannot carry"));
    }
}

}  // namespace
