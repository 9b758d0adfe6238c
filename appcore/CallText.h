#pragma once
// Why a call to the gateway other than a send (the balance, the delivery
// reports) failed, in the window's language.

#include <string>

#include "soapclient/Call.h"

namespace app {

/// A clause without a full stop, e.g. "无法连接到网关", to go inside a
/// sentence that says what could not be done. A fault's words are the
/// gateway's own, cleaned to one line and cut short.
std::string CallProblemUtf8(const soapclient::CallError& error);

}  // namespace app
