/*
 * Picks a canned gateway reply from the number in the recorded request, so the server must be made
 * with readRequest true.
 */
#include "NumberGateway.h"

#include "SharedValues.h"
#include "fax/ReplyText.h"

namespace testsupport {

std::string MobileOf(const std::string& request) {
    const std::size_t at = request.find("&mobile=");
    if (at == std::string::npos) {
        return {};
    }
    // In "x&mobile=0201&y=1" the value starts at 9 and the next & is at 13, giving 4 characters;
    // without a later &, substr runs to the end.
    return request.substr(at + 8, request.find('&', at + 8) - at - 8);
}

void AnswerByNumber(Connection& connection) {
    const std::string mobile = MobileOf(connection.Request());
    if (mobile.starts_with("020")) {
        connection.Send(LoopbackServer::Response(200, "OK", fax::AnswerBody(kTempuriNs, "-2")));
    } else if (mobile.starts_with("030")) {
        connection.Send(LoopbackServer::Response(500, "Internal Server Error", "broken"));
    } else {
        connection.Send(
            LoopbackServer::Response(200, "OK", fax::AnswerBody(kTempuriNs, "9" + mobile)));
    }
}

}  // namespace testsupport
