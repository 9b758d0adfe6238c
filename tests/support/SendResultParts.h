#pragma once
// The parts of a send's result that tests compare, with the same meaning on
// success and failure, so that a table can hold both.

#include <optional>
#include <string>

#include "fax/HttpPost.h"

namespace testsupport {

/// ReplyText: the answer, or "" when the send failed.
inline std::string TextOf(const fax::SendResult& result) {
    return result.value_or(std::string());
}

/// The failure's kind, or nullopt for an answer.
inline std::optional<fax::SendError> KindOf(const fax::SendResult& result) {
    return result ? std::nullopt : std::optional<fax::SendError>(result.error().kind);
}

/// The failure's reason, or "" for an answer.
inline std::string ReasonOf(const fax::SendResult& result) {
    return result ? std::string() : result.error().reason;
}

}  // namespace testsupport
