/*
 * Answers the demo account's operations over the form and SOAP bindings. Form and Soap each turn a
 * request into an IncomingCall, checking it against the registry the constructor fills, and both
 * pass it to Answer. Answer finds the operation in Table, checks sn and pwd, and runs the handler,
 * which reads the account book and returns a typed result. The binding then writes that result as
 * its own XML, or turns an error into a status 500 in its own format.
 */
#include "gateway-demo/AccountService.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "gateway-demo/FormDecode.h"
#include "gateway-demo/ListenAddress.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Utf.h"

namespace gateway {
namespace {

using service::Integer;
using service::Text;
using soapclient::CallResult;
using soapclient::ErrorKind;
using soapclient::Result;
using soapserver::IncomingCall;

constexpr const char* kXml = "text/xml; charset=utf-8";
constexpr const char* kPlain = "text/plain; charset=utf-8";
constexpr std::string_view kProduct = "fax-gateway-demo";
// Long enough for any registered action; a longer header is cut in the answer.
constexpr std::size_t kEchoLimit = 200;

// Widens byte by byte without decoding, so callers must pass ASCII.
Text Utf16(std::string_view ascii) {
    return Text(ascii.begin(), ascii.end());
}

// The index is not checked, and std::get throws if the argument is not Text, so callers must know
// the operation's parameter list.
std::string Utf8(const IncomingCall& call, std::size_t index) {
    return soapclient::ToUtf8(std::get<Text>(call.arguments[index]));
}

ServiceAnswer Plain500(std::string text, std::string why) {
    // The "-" fills the log's answer field when there is no result text to show.
    return {500, kPlain, std::move(text) + "\n", std::move(why), "-"};
}

ServiceAnswer Fault(std::string_view code, std::string text, std::string why) {
    return {500, kXml, soapserver::SoapFault(code, text), std::move(why), "-"};
}

// A request's value quoted in an answer: control and non-ASCII bytes masked,
// so that the answer stays well-formed XML or one line of text.
std::string Echo(std::string_view value) {
    return LogSafe(value, kEchoLimit);
}

// A new record of the class `type` describes.
std::unique_ptr<service::TRemotable> NewRecord(const service::TypeInfo& type) {
    if (type.create == nullptr) {
        // A null create marks a type that cannot be built as a record. Reaching this means a
        // handler and the registered description disagree, not that the request is bad.
        throw std::logic_error(std::string(type.name) + " is not a record class");
    }
    return type.create();
}

}  // namespace

std::span<const AccountService::Served> AccountService::Table() {
    // Names are compared with case, so "report" and "REPORT" are separate operations with
    // different handlers and result types. The array's size is written out and must grow with a
    // new row. The rows are static, so the returned span stays valid.
    static constexpr std::array<Served, 5> kRows = {{
        {"balance", &AccountService::Balance},
        {"GetBalance", &AccountService::Balance},
        {"GetAllInfo", &AccountService::AllInfo},
        {"report", &AccountService::TextReport},
        {"REPORT", &AccountService::RecordReport},
    }};
    return kRows;
}

std::vector<std::string_view> AccountService::Operations() {
    std::vector<std::string_view> names;
    for (const Served& row : Table()) {
        names.push_back(row.name);
    }
    return names;
}

AccountService::AccountService(const DemoAccount& account, std::string ns, AccountBook& book)
    : account_(account), ns_(std::move(ns)), book_(book) {
    // ns_ is used here because ns has already been moved from. Both registrations must be done
    // before any request, since lookup, reading and writing all go through registry_.
    service::webservice::RegisterWebservice(registry_, ns_);
    service::webservice1::RegisterWebservice1(registry_, ns_);
}

ServiceAnswer AccountService::TooLarge(bool soap) {
    const std::string text =
        "the request is larger than " + std::to_string(kMaxAccountBodyBytes / 1024) + " KiB";
    // Static and independent of the body, so the refusal can be sent without reading the request.
    // The limit is shown in whole KiB by integer division.
    return soap ? Fault("soap:Client", text, "body too large")
                : Plain500("The request is larger than " +
                               std::to_string(kMaxAccountBodyBytes / 1024) + " KiB.",
                           "body too large");
}

std::string AccountService::Wsdl(std::string_view location) const {
    return soapserver::Wsdl(registry_, ns_, location);
}

CallResult<Result> AccountService::Answer(const IncomingCall& call, std::string& why) const {
    const service::OperationInfo& operation = *call.target.operation;
    // The name is matched before any argument is read: an operation outside the table may not have
    // two Text arguments at the front, and Utf8 relies on them.
    for (const Served& row : Table()) {
        if (row.name != operation.name) {
            continue;
        }
        // Every served operation takes sn and pwd first, as the fax does.
        std::string sn = Utf8(call, 0);
        // Held as a Secret and revealed only for the comparison; why gets sn at most, and that
        // masked by LogSafe.
        const fax::Secret pwd(Utf8(call, 1));
        if (!account_.Accepts(sn, pwd.Reveal())) {
            why = "wrong sn or pwd";
            // Refused credentials are an ordinary result, not an error, so both bindings send them
            // with status 200 and "-1" inside.
            return WrongCredentials(operation);
        }
        why = std::string(operation.name) + " for " + LogSafe(sn);
        return (this->*row.handler)(call);
    }
    why = "not served here";
    // The names in this message are written by hand, so a change to Table() has to be repeated
    // here.
    return soapclient::Fail(
        ErrorKind::UnknownOperation,
        std::string(kProduct) + " does not serve " + std::string(operation.name) +
            "; it serves mdFaxSend (form " +
            "binding only), balance, GetBalance, GetAllInfo, report and REPORT");
}

Result AccountService::WrongCredentials(const service::OperationInfo& operation) const {
    // Served operations must return Text or a record; for other kinds NewRecord throws.
    if (operation.result->kind == service::TypeKind::Text) {
        return Text(u"-1");
    }
    std::unique_ptr<service::TRemotable> record = NewRecord(*operation.result);
    // Goes through the properties the class really has, so one function serves both record types.
    // "RESULT" is written as text and "result" as a number, the same types AllInfo and
    // RecordReport use for success.
    for (const service::PropertyInfo& property : registry_.Properties(*operation.result)) {
        if (property.name == "RESULT") {
            service::WriteProperty(*record, property.name, Text(u"-1"));
        } else if (property.name == "result") {
            service::WriteProperty(*record, property.name, Integer{-1});
        }
    }
    return soapclient::Record(std::move(record));
}

Result AccountService::Balance(const IncomingCall&) const {
    // A balance of 10000 after one fax is 9990, sent as "99.90".
    return Utf16(FormatAmount(book_.Balance()));
}

Result AccountService::AllInfo(const IncomingCall& call) const {
    const service::TypeInfo& type = *call.target.operation->result;
    std::unique_ptr<service::TRemotable> info = NewRecord(type);
    // "RESULT" is "0" here, against the "-1" of WrongCredentials. The book has one opening time,
    // which fills both date properties.
    const std::pair<std::string_view, std::string> values[] = {
        {"RESULT", "0"},
        {"REGISTRYCODE", account_.Serial()},
        {"BALANCE", FormatAmount(book_.Balance())},
        {"CREATEDATE", book_.Opened()},
        {"REGISTRYDATE", book_.Opened()},
        {"PRODUCTNAME", std::string(kProduct)},
    };
    for (const auto& [name, value] : values) {
        service::WriteProperty(*info, name, Utf16(value));
    }
    return soapclient::Record(std::move(info));
}

Result AccountService::TextReport(const IncomingCall& call) const {
    std::string lines;
    // Argument 2 is the last report id the caller has seen, read as Int64; std::get throws if the
    // description gives it another type. An id of 0 lists all faxes that are due.
    for (const StoredFax& fax : book_.FaxesAfter(std::get<service::Int64>(call.arguments[2]))) {
        // The separator goes before each line but the first, so there is no trailing line feed and
        // no due faxes give an empty text.
        lines += (lines.empty() ? "" : "\n") + std::to_string(fax.reportId) + "," + fax.faxId +
                 "," + fax.destination + "," + fax.time;
    }
    return Utf16(lines);
}

Result AccountService::RecordReport(const IncomingCall& call) const {
    // ext is not looked at: the demo account has no extension numbers.
    const std::vector<StoredFax> faxes = book_.FaxesAfter(std::get<Integer>(call.arguments[3]));
    const service::TypeInfo& type = *call.target.operation->result;
    std::unique_ptr<service::TRemotable> report = NewRecord(type);
    service::WriteProperty(*report, "result", Integer{0});
    service::WriteProperty(*report, "total_num", static_cast<Integer>(faxes.size()));
    const service::PropertyInfo* bodys = service::FindProperty(type, "bodys");
    // Checked before the array is used below, since both pointers are followed without another
    // test.
    if (bodys == nullptr || bodys->type->array == nullptr) {
        throw std::logic_error("the report type has no array bodys");
    }
    // Points at the array inside report, so report must stay in place until the last item is
    // appended.
    void* items = bodys->field(*report);
    for (const StoredFax& fax : faxes) {
        std::unique_ptr<service::TRemotable> body = NewRecord(*bodys->type->element);
        const std::pair<std::string_view, std::string> values[] = {
            {"id", std::to_string(fax.reportId)},
            {"recvtel", fax.destination},
            {"sender", account_.Serial()},
            {"content",
             (fax.busy ? "failed: the line was busy, stored as " : "delivered, stored as ") +
                 fax.faxId},
            {"recdate", fax.time},
        };
        for (const auto& [name, value] : values) {
            service::WriteProperty(*body, name, Utf16(value));
        }
        // Hands the record over to the array; each pass builds a new one.
        bodys->type->array->append(items, std::move(body));
    }
    return soapclient::Record(std::move(report));
}

ServiceAnswer AccountService::Form(std::string_view operation, std::string_view body) const {
    const auto target = soapclient::FindOperation(registry_, ns_, operation);
    if (!target) {
        // ASP.NET's words for a method it does not have.
        return Plain500("Request format is unrecognized for URL unexpectedly ending in '/" +
                            Echo(operation) + "'.",
                        "no such operation");
    }
    const DecodedForm form = DecodeForm(body);
    if (!form) {
        return Plain500("The body is not a form: " + form.error().message + ".", "not a form");
    }
    // Copies the decoded fields into the list of name and value pairs that ReadFormRequest is
    // given.
    const std::vector<std::pair<std::string, std::string>> fields(form->begin(), form->end());
    const auto call = soapserver::ReadFormRequest(registry_, ns_, operation, fields);
    if (!call) {
        // By now FindOperation has accepted the operation's name, so only the error message, which
        // may quote the request, goes through Echo.
        return Plain500("Invalid request for " + std::string(operation) + ": " +
                            Echo(call.error().message) + ".",
                        "bad arguments");
    }
    std::string why;
    const auto result = Answer(*call, why);
    if (!result) {
        return Plain500(result.error().message + ".", why);
    }
    const service::OperationInfo& described = *call->target.operation;
    // For the log, a Text result is given as it is, and a record only as "-".
    return {200, kXml, soapserver::FormAnswer(registry_, ns_, described, *result), why,
            std::holds_alternative<Text>(*result) ? soapclient::ToUtf8(std::get<Text>(*result))
                                                  : std::string("-")};
}

ServiceAnswer AccountService::Soap(std::string_view soapAction, std::string_view body) const {
    std::string_view action = soapAction;
    // The size test keeps a lone quote, which is both front and back, from being stripped: size -
    // 2 would wrap around.
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"') {
        action = action.substr(1, action.size() - 2);
    }
    const soapclient::Target* byAction = nullptr;
    // byAction points into this vector, so it must live until the comparison with the body's
    // operation is done.
    const std::vector<soapclient::Target> served = soapserver::ServedOperations(registry_, ns_);
    for (const soapclient::Target& target : served) {
        if (registry_.SoapAction(*target.registered, target.operation->name) == action) {
            byAction = &target;
        }
    }
    if (byAction == nullptr) {
        // ASP.NET dispatches on SOAPAction and words an unknown one so.
        return Fault(
            "soap:Client",
            "Server did not recognize the value of HTTP Header SOAPAction: " + Echo(action) + ".",
            "unknown SOAPAction");
    }
    const auto call = soapserver::ReadSoapRequest(registry_, ns_, body);
    if (!call) {
        // The message may quote the request's bytes (an unknown element's name).
        return Fault("soap:Client", Echo(call.error().message), "bad request");
    }
    // Descriptions are compared by address, which works because both come from registry_. Without
    // this test the header could name one operation while the body runs another.
    if (call->target.operation != byAction->operation) {
        return Fault("soap:Client",
                     "The body's operation " + std::string(call->target.operation->name) +
                         " is not the SOAPAction's " + std::string(byAction->operation->name) + ".",
                     "SOAPAction and body differ");
    }
    std::string why;
    const auto result = Answer(*call, why);
    if (!result) {
        // The request itself was read without error at this point, so the fault is the server's:
        // Answer fails only for an operation outside Table().
        return Fault("soap:Server", result.error().message + ".", why);
    }
    const service::OperationInfo& described = *call->target.operation;
    return {200, kXml, soapserver::SoapAnswer(registry_, ns_, described, *result), why,
            std::holds_alternative<Text>(*result) ? soapclient::ToUtf8(std::get<Text>(*result))
                                                  : std::string("-")};
}

}  // namespace gateway
