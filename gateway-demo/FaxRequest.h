#pragma once
// The demo gateway's checks of an mdFaxSend form and the answers it gives.

#include <cstddef>
#include <string>
#include <string_view>

#include "fax/Expected.h"
#include "fax/Secret.h"

namespace gateway {

/// The answers other than a fax id. The gateway sends them as the text of
/// its usual answer, so a client shows them like any other answer.
enum class AnswerCode : int {
    WrongCredentials = -1,  ///< sn is not the account's serial, or pwd is not its digest
    BadDestination = -2,    ///< mobile is not a fax number
    BadContent = -3,        ///< content is not a name, a comma and Base64
    BodyTooLarge = -4,      ///< the body is longer than kMaxBodyBytes
    MalformedRequest = -5,  ///< not a form, a required field missing or repeated, no length
    NotStored = -6,         ///< the document could not be written to the outbox
};

/// The code as the answer's text, e.g. "-1".
std::string AnswerText(AnswerCode code);

/// Largest request body accepted: room for documents of about 22 MiB.
inline constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;

/// The account the demo gateway serves. Holds the digest a request must
/// carry, never the password; the digest is a fax::Secret.
class DemoAccount {
  public:
    DemoAccount(std::string serial, const fax::Secret& password);

    /// True when sn is the serial and pwd is exactly Md5Hex(serial + password);
    /// the digest is compared in constant time.
    bool Accepts(std::string_view sn, std::string_view pwd) const;

    const std::string& Serial() const { return serial_; }

  private:
    std::string serial_;
    fax::Secret digest_;
};

/// A request that passed every check.
struct FaxRequest {
    std::string mobile;
    std::string document;  ///< the decoded document bytes
};

/// Why a request was refused: the code the client is answered with, and a
/// message for the log that never holds pwd.
struct Refusal {
    AnswerCode code = AnswerCode::MalformedRequest;
    std::string message;
};

/// The verdict on one form body: the request, or why it was refused.
using CheckedRequest = fax::Expected<FaxRequest, Refusal>;

/// Checks a form body in this order: it decodes as a form (else
/// MalformedRequest); sn, pwd, mobile and content are each present exactly
/// once (else MalformedRequest; title, stime and srcnumber may be missing and
/// other fields are ignored); the account accepts sn and pwd (else
/// WrongCredentials); mobile passes fax::CheckFaxDestination (else
/// BadDestination); content is a non-empty name, a comma and canonical Base64
/// (else BadContent).
CheckedRequest CheckFaxForm(std::string_view body, const DemoAccount& account);

/// The answer body: the XML declaration line, then
/// `<string xmlns="NAMESPACE">TEXT</string>`. TEXT must hold no markup.
std::string AnswerBody(std::string_view serviceNamespace, std::string_view text);

}  // namespace gateway
