#pragma once
// The demo gateway's account operations in both of the service's bindings,
// answered from the account's book through soapserver: the requests read,
// the answers written and the WSDL generated from the registered
// descriptions, as for any operation of the contract.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gateway-demo/AccountBook.h"
#include "gateway-demo/FaxRequest.h"
#include "service/InvokeRegistry.h"
#include "soapclient/Wire.h"
#include "soapserver/Service.h"

namespace gateway {

/// The path of the SOAP binding (and of the WSDL, with ?WSDL).
inline constexpr std::string_view kSoapPath = "/webservice.asmx";
/// The form binding's paths are this followed by the operation's name.
inline constexpr std::string_view kFormPathPrefix = "/webservice.asmx/";

/// The largest body an account call may have, as the client's largest answer:
/// a longer one is refused from its Content-Length, unread.
inline constexpr std::size_t kMaxAccountBodyBytes = soapclient::kMaxAnswerBytes;

/// One HTTP answer: status, content type, body, and for the log a short
/// reason and the answer's text (neither ever holds pwd).
struct ServiceAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::string why;
    std::string answer;
};

class AccountService {
  public:
    /// The names of the account operations served, in both bindings.
    static std::vector<std::string_view> Operations();

    /// Answers for `account` under the service namespace `ns` from `book`;
    /// the account and the book must outlive the service.
    AccountService(const DemoAccount& account, std::string ns, AccountBook& book);

    /// Answers a form request (POST /webservice.asmx/OPERATION) with `body`.
    /// An operation not described, or described but not one of Operations(),
    /// and a body that is not the operation's form, get status 500 and a
    /// short plain text, as an ASP.NET service answers them.
    ServiceAnswer Form(std::string_view operation, std::string_view body) const;

    /// Answers a SOAP 1.1 request: the operation is the one whose registered
    /// action is `soapAction` (quotes around it allowed) and must be the
    /// body's. Anything else gets status 500 and a SOAP fault: soap:Client
    /// for a request at fault, soap:Server for an operation not served here.
    ServiceAnswer Soap(std::string_view soapAction, std::string_view body) const;

    /// The answer to an account call whose body is over kMaxAccountBodyBytes:
    /// a soap:Client fault for the SOAP binding, a plain text for the form's.
    static ServiceAnswer TooLarge(bool soap);

    /// The WSDL of every described operation, with the service at `location`.
    std::string Wsdl(std::string_view location) const;

  private:
    using Handler = soapclient::Result (AccountService::*)(const soapserver::IncomingCall&) const;
    /// An operation served and its handler.
    struct Served {
        std::string_view name;
        Handler handler;
    };
    /// Every operation served: the one list of them.
    static std::span<const Served> Table();

    /// The result of a call that has been read; a soap:Server-kind error
    /// when the operation is not served here.
    soapclient::CallResult<soapclient::Result> Answer(const soapserver::IncomingCall& call,
                                                      std::string& why) const;
    soapclient::Result Balance(const soapserver::IncomingCall& call) const;
    soapclient::Result AllInfo(const soapserver::IncomingCall& call) const;
    soapclient::Result TextReport(const soapserver::IncomingCall& call) const;
    soapclient::Result RecordReport(const soapserver::IncomingCall& call) const;
    /// The result a refused sign-in gets: "-1" as the fax's, in the
    /// operation's result type (a record's RESULT or result).
    soapclient::Result WrongCredentials(const service::OperationInfo& operation) const;

    const DemoAccount& account_;
    std::string ns_;
    AccountBook& book_;
    service::InvokeRegistry registry_;
};

}  // namespace gateway
