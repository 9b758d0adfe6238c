#pragma once
// The HTTP layer of a send: one HTTP/1.0 form POST to the gateway and the
// answer taken from its reply.

#include <string>
#include <string_view>

#include "fax/Expected.h"
#include "fax/FormBody.h"
#include "fax/HttpExchange.h"

namespace fax {

/// Path of the operation on the gateway.
inline constexpr std::string_view kFaxSendPath = "/webservice.asmx/mdFaxSend";

/// ReplyText (the answer, which may be empty) or why there is none.
using SendResult = Expected<std::string, SendFailure>;

/// Posts the body as HTTP/1.0 to http://host:port/webservice.asmx/mdFaxSend
/// and extracts the answer for the namespace. Redirects are not followed and
/// any final status outside 200-299 fails. Time limits: connectTimeout to
/// connect; no data moving either way for replyTimeout fails; the upload
/// fails once the peer has taken none of it for replyTimeout, whatever the
/// peer sends meanwhile; once the body is sent the whole reply must arrive
/// within replyTimeout; and the whole exchange ends by SendCeiling() (each
/// bound is checked at least about once a second, so it may be passed by up
/// to a second). Never throws: every failure, including running out of
/// memory, ends in a SendFailure.
SendResult PostFaxForm(const Endpoint& endpoint, std::string_view serviceNamespace,
                       const FormBody& body, const ProgressFn& progress = {}) noexcept;

}  // namespace fax
