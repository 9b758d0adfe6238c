#include "faxsend/Messages.h"

#include "fax/ReplyExcerpt.h"

namespace faxsend {

std::string ProgressLine(std::uint64_t sent, std::uint64_t total) {
    std::uint64_t percent = 100;
    if (total > 0 && sent < total) {
        // Long double keeps sent * 100 from overflowing on any real size.
        percent = static_cast<std::uint64_t>(static_cast<long double>(sent) * 100 / total);
    }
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
    std::string text = ReasonOnly(failure);
    const std::string excerpt = fax::ReplyExcerpt(failure.reply, secrets);
    if (!excerpt.empty()) {
        text += ": \"" + excerpt + "\"";
    }
    return text;
}

}  // namespace faxsend
