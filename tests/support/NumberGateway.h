#pragma once
// A loopback gateway whose answer depends on the fax number asked for, so
// one batch meets each outcome: numbers starting 020 are refused (-2),
// 030 get an HTTP 500, any other the id "9" followed by the number.

#include <string>

#include "LoopbackServer.h"

namespace testsupport {

/// The mobile field of a recorded request, as sent (empty when missing).
std::string MobileOf(const std::string& request);

/// The handler answering by number, in the namespace http://tempuri.org/.
void AnswerByNumber(Connection& connection);

}  // namespace testsupport
