#include "faxsend/Messages.h"

#include "fax/ReplyExcerpt.h"
#include "fax/SendDocument.h"

namespace faxsend {

std::string ProgressLine(std::uint64_t sent, std::uint64_t total) {
    const int percent = fax::ProgressPercent(sent, total);
    return "sent " + std::to_string(sent) + " of " + std::to_string(total) + " bytes (" +
           std::to_string(percent) + "%)";
}

namespace {

std::string ReasonOnly(const fax::SendFailure& failure) {
    if (!failure.reason.empty()) {
        return failure.reason;
    }
    switch (failure.kind) {
        case fax::SendError::None:
            return "no failure";
        case fax::SendError::Connect:
            return "cannot connect to the gateway";
        case fax::SendError::Timeout:
            return "timed out waiting for the gateway";
        case fax::SendError::HttpStatus:
            return "the gateway answered with HTTP status " + std::to_string(failure.httpStatus);
        case fax::SendError::NoAnswer:
            return "the gateway's reply holds no answer line";
        case fax::SendError::ReplyTooLarge:
            return "the gateway's reply is too large";
        case fax::SendError::Cancelled:
            return "stopped before the whole document was sent";
        case fax::SendError::Other:
            break;
    }
    return "the exchange with the gateway failed";
}

}  // namespace

std::string SendFailureReason(const fax::SendFailure& failure,
                              std::initializer_list<std::string_view> secrets) {
    return SendFailureReason(failure, fax::ReplyExcerpt(failure.reply, secrets));
}

std::string SendFailureReason(const fax::SendFailure& failure, const std::string& excerpt) {
    std::string text = ReasonOnly(failure);
    if (!excerpt.empty()) {
        text += ": \"" + excerpt + "\"";
    }
    return text;
}

std::string RefusalReason(long long code) {
    std::string text = "the gateway refused the fax with answer " + std::to_string(code);
    switch (fax::MeaningOfRefusal(code)) {
        case fax::RefusalMeaning::Credentials:
            return text +
                   " (on the demo gateway: wrong serial or password; check "
                   "AccountSerial and AccountPassword)";
        case fax::RefusalMeaning::Destination:
            return text +
                   " (on the demo gateway: the fax number is not accepted; check "
                   "FaxDestination or --to)";
        case fax::RefusalMeaning::InvalidContent:
            return text + " (on the demo gateway: the content is not a valid document)";
        case fax::RefusalMeaning::TooLarge:
            return text +
                   " (on the demo gateway: the request is over 32 MiB; send a "
                   "smaller document)";
        case fax::RefusalMeaning::Malformed:
            return text + " (on the demo gateway: the request is malformed)";
        case fax::RefusalMeaning::NotStored:
            return text +
                   " (on the demo gateway: it could not store the document; try "
                   "again later)";
        case fax::RefusalMeaning::Unknown:
            break;
    }
    return text + "; see the gateway's description of its answers or ask its operator";
}

}  // namespace faxsend
