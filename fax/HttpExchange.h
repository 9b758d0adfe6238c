#pragma once
// One HTTP/1.0 POST of a body with the caller's header lines, and its reply
// as it came: the engine under the fax send and the contract's other calls.

#include <span>
#include <string>
#include <string_view>

#include "fax/Expected.h"
#include "fax/FormBody.h"
#include "fax/HttpPost.h"

namespace fax {

/// A finished exchange: the final status (any) and the reply body.
struct HttpReply {
    long status = 0;
    std::string body;  ///< at most kMaxReplyBytes
};

/// Why an exchange did not finish: a SendFailure whose kind is never
/// HttpStatus or NoAnswer (those are the caller's verdicts on a reply).
using HttpFailure = SendFailure;

/// Posts `body` to http://host:port + `path` with the header lines
/// `headers` ("Name: value", the content type among them) under the same
/// rules as PostFaxForm: no redirects, no protocol but http, the same time
/// limits and reply cap. Any final status is a finished exchange. Never
/// throws: every failure, running out of memory included, is an HttpFailure.
Expected<HttpReply, HttpFailure> PostBody(const Endpoint& endpoint, std::string_view path,
                                          std::span<const std::string> headers,
                                          const FormBody& body,
                                          const ProgressFn& progress = {}) noexcept;

}  // namespace fax
