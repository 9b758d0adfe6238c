// The Windows transport's errors read as the Linux build's: each error it can
// meet has its verdict and words, with the number in brackets.

// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <winhttp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fax/WinHttpErrors.h"

namespace {

using fax::TransportVerdict;

// One expected translation, in two stages: the code must give the verdict and detail, and these
// must then give the kind the caller sees. The name only labels failures.
struct Row {
    const char* name;
    unsigned long code;
    TransportVerdict verdict;
    const char* detail;
    // Kept apart from the verdict because the two do not match one to one: NoRoom and Other both
    // end as SendError::Other.
    fax::SendError kind;
};

// The 12000s are WinHTTP's own codes, the 10000s come from Winsock, and 8 and 14 are general
// system errors. The same condition can arrive under two numbers, as a time-out does with 12002
// and 10060; the words then agree and the bracketed number tells them apart. A new row needs its
// match in the transport's table, and the reverse.
const Row kRows[] = {
    {"cannot connect", 12029, TransportVerdict::CannotConnect,
     "Could not connect to server (error 12029)", fax::SendError::Connect},
    {"refused (Winsock)", 10061, TransportVerdict::CannotConnect,
     "Could not connect to server: connection refused (error 10061)", fax::SendError::Connect},
    {"network unreachable", 10051, TransportVerdict::CannotConnect,
     "Could not connect to server: network unreachable (error 10051)", fax::SendError::Connect},
    {"host unreachable", 10065, TransportVerdict::CannotConnect,
     "Could not connect to server: host unreachable (error 10065)", fax::SendError::Connect},
    {"name not found", 12007, TransportVerdict::CannotConnect,
     "Could not resolve host name (error 12007)", fax::SendError::Connect},
    {"proxy detection", 12180, TransportVerdict::CannotConnect,
     "Could not resolve proxy: automatic detection failed (error 12180)", fax::SendError::Connect},
    {"proxy service", 12178, TransportVerdict::CannotConnect,
     "Could not resolve proxy: the proxy service failed (error 12178)", fax::SendError::Connect},
    {"timed out", 12002, TransportVerdict::TimedOut, "Timeout was reached (error 12002)",
     fax::SendError::Timeout},
    {"timed out (Winsock)", 10060, TransportVerdict::TimedOut, "Timeout was reached (error 10060)",
     fax::SendError::Timeout},
    {"connection reset", 12030, TransportVerdict::Other, "Connection reset by peer (error 12030)",
     fax::SendError::Other},
    {"reset (Winsock)", 10054, TransportVerdict::Other, "Connection reset by peer (error 10054)",
     fax::SendError::Other},
    {"aborted (Winsock)", 10053, TransportVerdict::Other, "Connection aborted (error 10053)",
     fax::SendError::Other},
    {"weird reply", 12152, TransportVerdict::Other, "Weird server reply (error 12152)",
     fax::SendError::Other},
    {"too many headers", 12181, TransportVerdict::NoRoom,
     "Reply has too many header lines (error 12181)", fax::SendError::Other},
    {"header too large", 12182, TransportVerdict::NoRoom, "Reply header too large (error 12182)",
     fax::SendError::Other},
    {"drain overflow", 12184, TransportVerdict::NoRoom, "Reply too large to drain (error 12184)",
     fax::SendError::Other},
    {"no memory", 8, TransportVerdict::NoRoom, "Out of memory (error 8)", fax::SendError::Other},
    {"out of memory", 14, TransportVerdict::NoRoom, "Out of memory (error 14)",
     fax::SendError::Other},
    {"cancelled", 12017, TransportVerdict::Other, "Operation cancelled (error 12017)",
     fax::SendError::Other},
    {"out of handles", 12001, TransportVerdict::Other, "Out of connection handles (error 12001)",
     fax::SendError::Other},
    {"internal", 12004, TransportVerdict::Other, "Internal error in the HTTP service (error 12004)",
     fax::SendError::Other},
    {"shutting down", 12012, TransportVerdict::Other,
     "The HTTP service is shutting down (error 12012)", fax::SendError::Other},
    {"bad URL", 12005, TransportVerdict::Other, "URL using bad/illegal format (error 12005)",
     fax::SendError::Other},
    {"scheme", 12006, TransportVerdict::Other, "Unsupported protocol (error 12006)",
     fax::SendError::Other},
    {"wrong state", 12019, TransportVerdict::Other, "Request in the wrong state (error 12019)",
     fax::SendError::Other},
};

// Follows each code down the path a failed send takes. For example, 12002 becomes TimedOut with
// "Timeout was reached (error 12002)", then a failure of kind Timeout whose reason ends with those
// same words.
TEST(WinHttpErrors, EachErrorHasItsVerdictAndWordsWithTheNumber) {
    // Only the host is given, so the port 8060 expected in the reason below is the endpoint's
    // default. Changing that default changes this test.
    const fax::Endpoint endpoint{"127.0.7.29"};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const fax::NativeError native = fax::DescribeWinHttpError(row.code);
        EXPECT_EQ(native.verdict, row.verdict);
        EXPECT_EQ(native.detail, row.detail);
        // And so the reason the user meets, in the window and in faxsend.exe.
        const fax::HttpFailure failure =
            fax::TransportFailure(native.verdict, endpoint, 0, native.detail, 0);
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_THAT(failure.reason, ::testing::HasSubstr("127.0.7.29:8060"));
        // A reply that could not be taken in is said as on Linux, without the
        // system's words; every other verdict ends with them.
        if (row.verdict == TransportVerdict::NoRoom) {
            // The detail is still checked above for these rows; it is just not passed on to the
            // user.
            EXPECT_THAT(failure.reason, ::testing::HasSubstr("could not be taken in"));
        } else {
            EXPECT_THAT(failure.reason, ::testing::EndsWith(row.detail));
        }
    }
}

// The rows above are every error the transport knows: one it meets and no
// row covers would have no words.
TEST(WinHttpErrors, TheRowsCoverTheWholeTableOnce) {
    // Codes are gathered from the rows and from the transport's table separately, then compared as
    // sets, so the order of either does not matter.
    std::set<unsigned long> tested;
    for (const Row& row : kRows) {
        // insert reports false when the code is already there. Without this check a duplicate
        // would vanish in the set and the final comparison would still pass.
        EXPECT_TRUE(tested.insert(row.code).second) << row.name;
    }
    std::set<unsigned long> known;
    for (const fax::WinHttpError& error : fax::WinHttpErrors()) {
        EXPECT_TRUE(known.insert(error.code).second) << error.code << " twice";
    }
    // Equality works both ways: it fails for a table entry with no row and for a row the table no
    // longer has.
    EXPECT_EQ(known, tested);
}

// Relies on 12015 being absent from the table, which the test above holds equal to the rows. If
// that code is ever given words of its own, this test needs another unlisted one.
TEST(WinHttpErrors, AnUnknownCodeKeepsTheSystemsTextAndNumber) {
    const fax::NativeError native = fax::DescribeWinHttpError(ERROR_WINHTTP_LOGIN_FAILURE);
    EXPECT_EQ(native.verdict, TransportVerdict::Other);
    EXPECT_THAT(native.detail, ::testing::EndsWith(" (error 12015)"));
    // The suffix is 14 characters, so a longer detail proves that some system text stands before
    // it. The text itself is not compared, since it varies with the system and its language.
    EXPECT_GT(native.detail.size(), std::string(" (error 12015)").size());
}

}  // namespace
