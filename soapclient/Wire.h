#pragma once
// The bytes of a call on the wire: the request each binding sends and the
// reading of the answer. XML is written and read with pugixml, with limits
// on what an answer may be: no document type (so no entity can be declared,
// let alone expanded), at most kMaxAnswerBytes and kMaxAnswerDepth.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "soapclient/Call.h"

namespace soapclient {

/// The largest answer read (the HTTP layer caps replies at the same size).
inline constexpr std::size_t kMaxAnswerBytes = fax::kMaxReplyBytes;
/// The deepest element nesting an answer may have; the contract needs 7.
inline constexpr std::size_t kMaxAnswerDepth = 32;

inline constexpr std::string_view kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

/// What to post: the path on the gateway, the header lines and the body.
struct Request {
    std::string path;
    std::vector<std::string> headers;
    std::string body;
};

/// The request for `target` with `arguments` (already checked with
/// CheckArguments) under `ns`.
/// Form: the fields in parameter order, each value's UTF-8 bytes through
/// fax::EncodeFormField (as the fax's fields are coded), to
/// /webservice.asmx/OPERATION. Text goes as UTF-8 because ASP.NET decodes
/// form bytes with its request encoding, UTF-8 unless configured otherwise;
/// the fax's GBK title is a fixed value of the fax send alone.
/// Soap: an envelope whose body holds the operation's element in `ns` with
/// one child per parameter, to /webservice.asmx, with SOAPAction = the
/// registered action and Content-Type: text/xml; charset=utf-8. Text that
/// XML cannot carry (control characters other than tab, CR and LF, U+FFFE
/// and U+FFFF) is refused as BadArguments; a CR goes as "&#13;" so that it
/// arrives as a CR.
CallResult<Request> BuildRequest(Binding binding, const service::InvokeRegistry& registry,
                                 const Target& target, std::string_view ns,
                                 const std::vector<Argument>& arguments);

/// Reads the answer to `target` from a reply with HTTP status `status`.
/// Form: the root element is the result's XML name (string, int, long,
/// double, or the registered name of the record or array type) in `ns`.
/// Soap: an envelope whose body holds OPERATIONResponse in `ns` with its
/// OPERATIONResult, or a Fault (an error carrying faultcode and
/// faultstring, whatever the status). Records are filled through the
/// registry by property name. Never throws except std::bad_alloc.
CallResult<Result> ParseAnswer(Binding binding, const service::InvokeRegistry& registry,
                               const Target& target, std::string_view ns, long status,
                               std::string_view body);

/// The message of a SOAP fault: "the service answered with a fault: CODE: STRING".
std::string FaultMessage(std::string_view faultCode, std::string_view faultString);

}  // namespace soapclient
