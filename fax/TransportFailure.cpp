// The reasons of an unfinished exchange, worded once for every system's
// transport (fax/HttpExchange.h).

#include <string>

#include "fax/HttpExchange.h"

namespace fax {

std::string Authority(const Endpoint& endpoint) {
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

// `status` is carried into every failure unchanged. `bodyBytes` matters to the Ceiling text alone,
// and `detail` appears just for TimedOut, CannotConnect and Other; the remaining verdicts are
// worded fully here.
HttpFailure TransportFailure(TransportVerdict verdict, const Endpoint& endpoint,
                             std::uint64_t bodyBytes, const std::string& detail, long status) {
    const std::string peer = Authority(endpoint);
    // Fixes the two members that are the same for each verdict, the status and the empty last one,
    // so a case supplies a kind and a reason.
    const auto failed = [status](SendError kind, std::string reason) {
        return HttpFailure{kind, std::move(reason), status, {}};
    };
    // There is no default label, so a compiler that checks switches over enums can point out a
    // verdict added without a case.
    switch (verdict) {
        case TransportVerdict::Stopped:
            return failed(SendError::Cancelled,
                          "stopped before the whole document was sent to " + peer);
        // The ceiling is worked out again from the endpoint and the body size, so `bodyBytes` has
        // to be the size the exchange was timed with, or the message names a different limit.
        case TransportVerdict::Ceiling:
            return failed(SendError::Timeout,
                          "timed out: the exchange with " + peer +
                              " took longer than its ceiling of " +
                              std::to_string(SendCeiling(endpoint, bodyBytes).count()) +
                              " ms (connect, the upload at " +
                              std::to_string(endpoint.minUploadRate) + " bytes/s, the reply)");
        // Shares replyTimeout with ReplyLate: the same span limits a pause in the upload here and
        // the wait for the reply there.
        case TransportVerdict::UploadStalled:
            return failed(SendError::Timeout,
                          "timed out: " + peer + " took none of the document for " +
                              std::to_string(endpoint.replyTimeout.count()) + " ms");
        case TransportVerdict::ReplyLate:
            return failed(SendError::Timeout, "timed out: no complete reply from " + peer +
                                                  " within " +
                                                  std::to_string(endpoint.replyTimeout.count()) +
                                                  " ms after the document was sent");
        // Whole-number division rounds down, so the figure is exact only while kMaxReplyBytes is a
        // multiple of 1024.
        case TransportVerdict::ReplyTooLarge:
            return failed(SendError::ReplyTooLarge, "the reply from " + peer + " is larger than " +
                                                        std::to_string(kMaxReplyBytes / 1024) +
                                                        " KiB");
        case TransportVerdict::TimedOut:
            return failed(SendError::Timeout, "timed out waiting for " + peer + ": " + detail);
        case TransportVerdict::CannotConnect:
            return failed(SendError::Connect, "cannot connect to " + peer + ": " + detail);
        case TransportVerdict::NoRoom:
            return failed(SendError::Other,
                          "the reply from " + peer +
                              " could not be taken in (a header too large, or out of memory)");
        // Leaves the switch for the general wording below, which also serves a value outside the
        // enumerators.
        case TransportVerdict::Other:
            break;
    }
    return failed(SendError::Other, "the exchange with " + peer + " failed: " + detail);
}

}  // namespace fax
