#pragma once
// Turns the body of the gateway's answer into ReplyText, and back.

#include <string>
#include <string_view>

namespace fax {

/// The answer held in a reply body: the body is cut at its first zero byte,
/// split into non-empty items at CR and LF (quoted stretches in ' or " keep
/// their line breaks), and the second item is returned with every
/// `<string xmlns="NAMESPACE">` and `</string>` removed in any ASCII letter
/// case. No XML parsing or character conversion is done. Returns an empty
/// string when there is no second item. Never throws except std::bad_alloc.
std::string ExtractReplyText(std::string_view replyBody, std::string_view serviceNamespace);

/// True when the body holds a second item, i.e. an answer line could be found
/// (the answer itself may still be empty).
bool HasAnswerLine(std::string_view replyBody);

/// The answer's wire form, the gateway's side of ExtractReplyText: the XML
/// declaration line, then `<string xmlns="NAMESPACE">TEXT</string>`. TEXT
/// must hold no markup.
std::string AnswerBody(std::string_view serviceNamespace, std::string_view text);

}  // namespace fax
