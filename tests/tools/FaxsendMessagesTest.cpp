/*
 * Pins the exact wording that faxsend::ProgressLine and faxsend::SendFailureReason produce. Each
 * test walks a table of inputs and compares whole strings, so a changed word, quote mark or
 * rounding fails it. Failure text is built from a fax::SendFailure, whose reason, kind, status and
 * reply shape the wording, plus a list of secrets to mask in the quoted reply.
 */
#include "faxsend/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ProgressLine, ShowsBytesAndAWholePercentage) {
    struct Case {
        std::uint64_t sent;
        std::uint64_t total;
        const char* line;
    };
    // The percentage is rounded down: 69999 of 7000000 is 0.99998% and shows 0, and one byte short
    // of the total still shows 99. Sending more than the total stays at 100, and a zero total
    // counts as complete instead of dividing by zero. In the last case, multiplying sent by 100 in
    // 64 bits would overflow.
    for (const Case& c : {
             Case{0, 7000000, "sent 0 of 7000000 bytes (0%)"},
             Case{69999, 7000000, "sent 69999 of 7000000 bytes (0%)"},
             Case{70000, 7000000, "sent 70000 of 7000000 bytes (1%)"},
             Case{6999999, 7000000, "sent 6999999 of 7000000 bytes (99%)"},
             Case{7000000, 7000000, "sent 7000000 of 7000000 bytes (100%)"},
             Case{8000000, 7000000, "sent 8000000 of 7000000 bytes (100%)"},
             Case{0, 0, "sent 0 of 0 bytes (100%)"},
             Case{UINT64_MAX / 2, UINT64_MAX,
                  "sent 9223372036854775807 of 18446744073709551615 bytes (49%)"},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(faxsend::ProgressLine(c.sent, c.total), c.line);
    }
}

TEST(SendFailureReason, UsesTheOutcomesReasonElseNamesTheKind) {
    struct Case {
        fax::SendError error;
        const char* reason;
        long status;
        const char* text;
    };
    // A non-empty reason is used as it stands. With an empty one the text follows from the kind,
    // and HttpStatus also works in the status, as 503 shows.
    for (const Case& c : {
             Case{fax::SendError::Connect, "cannot connect to h:8060: refused", 0,
                  "cannot connect to h:8060: refused"},
             Case{fax::SendError::Connect, "", 0, "cannot connect to the gateway"},
             Case{fax::SendError::Timeout, "", 0, "timed out waiting for the gateway"},
             Case{fax::SendError::HttpStatus, "", 503, "the gateway answered with HTTP status 503"},
             Case{fax::SendError::NoAnswer, "", 200, "the gateway's reply holds no answer line"},
             Case{fax::SendError::ReplyTooLarge, "", 200, "the gateway's reply is too large"},
             Case{fax::SendError::Other, "", 0, "the exchange with the gateway failed"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(faxsend::SendFailureReason({c.error, c.reason, c.status, {}}), c.text);
    }
}

TEST(SendFailureReason, AddsWhatTheGatewaySaidWithoutTheSecrets) {
    struct Case {
        const char* reply;
        const char* text;
    };
    // Of an HTML reply only the title's text is quoted, without its tags. Secrets become ***
    // wherever they stand, in a form field or in plain prose, and an empty reply adds neither
    // colon nor quotes.
    for (const Case& c : {
             Case{"<html><title>Upload size exceeds httpRuntime limit</title></html>",
                  "the gateway answered with HTTP status 500: \"Upload size exceeds httpRuntime "
                  "limit\""},
             Case{"sn=ABC&pwd=B368C6E397EB12660823B8178E44A25F&mobile=1",
                  "the gateway answered with HTTP status 500: \"sn=ABC&pwd=***&mobile=1\""},
             Case{"wrong password: secret",
                  "the gateway answered with HTTP status 500: \"wrong "
                  "password: ***\""},
             Case{"", "the gateway answered with HTTP status 500"},
         }) {
        SCOPED_TRACE(c.text);
        const fax::SendFailure failure{fax::SendError::HttpStatus,
                                       "the gateway answered with HTTP status 500", 500, c.reply};
        EXPECT_EQ(
            faxsend::SendFailureReason(failure, {"B368C6E397EB12660823B8178E44A25F", "secret"}),
            c.text);
    }
}

}  // namespace
