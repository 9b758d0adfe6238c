#pragma once
// The errors the Windows transport meets from WinHTTP and the sockets under
// it: the portable verdict of each, and words that read as the Linux build's
// for libcurl's, the number kept in brackets for support. Windows only.

#include <span>
#include <string>
#include <string_view>

#include "fax/HttpExchange.h"

namespace fax {

/// One known error: its code, verdict and words.
struct WinHttpError {
    unsigned long code;
    TransportVerdict verdict;
    std::string_view words;
};

/// Every error the transport is known to meet, each code once.
std::span<const WinHttpError> WinHttpErrors() noexcept;

/// What the transport says of an error.
struct NativeError {
    TransportVerdict verdict = TransportVerdict::Other;
    /// "<words> (error <code>)"; for a code not in the table the system's
    /// own text in place of the words.
    std::string detail;
};

/// The verdict and detail for `code`.
NativeError DescribeWinHttpError(unsigned long code);

}  // namespace fax
