#pragma once
// What the window says once a send has ended, and the caption of its boxes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fax/SendDocument.h"

namespace app {

/// A box to show: the error box when `error`, else the plain message box.
struct Notice {
    bool error = false;
    std::string text;  ///< UTF-8
    bool operator==(const Notice&) const = default;
};

/// Most characters, and lines, of an answer a box shows; a longer one is cut.
inline constexpr std::size_t kAnswerShownChars = 1000;
inline constexpr std::size_t kAnswerShownLines = 20;

/// The box after a send: Answered gives the plain box with the answer as the
/// tools show it (also when empty): control and bidirectional characters
/// replaced, echoed secrets masked, cut past kAnswerShownChars or
/// kAnswerShownLines with its length said; Refused, Failed and DocumentError the error
/// box (the document's problem names `typedPath`, the path box's text);
/// NotSent the plain box saying the fax was not sent, or no box when the
/// window was closed during the send (`closing`: the user asked for it).
std::optional<Notice> NoticeFor(const fax::SendOutcome& outcome, const std::string& typedPath,
                                bool closing);

/// How a send ended, in the sentences a box listing several sends gives
/// each (their numbers typed or picked, not the settings'): the refusal's
/// and the failure's sentences of the boxes above
/// without the answer or the core's technical reason, the document's problem
/// in our own words (DocumentUnreadUtf8, naming `typedPath`), NotSentUtf8.
/// Empty for Answered.
std::string OutcomeInBriefUtf8(const fax::SendOutcome& outcome, const std::string& typedPath);

/// The title for an executable file name (UTF-8): cut at its first full stop,
/// its first character kept as it is and every later one in lower case
/// (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals; other
/// characters stay). "PROJECT1.EXE" gives "Project1", "my.app.bin" "my".
std::string TitleFromFileName(std::string_view fileName);

}  // namespace app
