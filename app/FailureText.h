#pragma once
// What the window says when a send did not end in an answer, as QStrings
// (the words are in app/WindowText.h). The program's
// own messages are in the window's language, Chinese; the technical reason
// after them stays as the fax core and the gateway worded it.

#include <QString>
#include <string>

#include "fax/HttpPost.h"

namespace app {

/// One plain sentence: what happened and what to try.
QString FailureSentence(fax::SendError kind);

/// The error box's text: FailureSentence, an empty line, then "原因：" and the
/// technical reason (UTF-8; bytes that are not become U+FFFD).
QString SendFailureText(fax::SendError kind, const std::string& reason);

/// What the window says after a send was stopped before the whole document
/// was sent: the fax was not sent.
QString NotSentText();

}  // namespace app
