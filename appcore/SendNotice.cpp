#include "appcore/SendNotice.h"

#include <cstdint>

#include "appcore/WindowText.h"
#include "fax/ReplyExcerpt.h"
#include "fax/Utf8.h"

namespace app {
namespace {

// The simple lower case of the capitals a program's file name is likely to
// hold; others are their own. (No toolkit, and a C library's towlower
// depends on the locale.)
char32_t Lower(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    // Latin Extended-A pairs capital and small: even-odd, but odd-even from
    // U+0139 to U+0148 and U+0179 to U+017E.
    if ((c >= 0x100 && c <= 0x137 && c % 2 == 0 && c != 0x130) ||
        (c >= 0x14A && c <= 0x177 && c % 2 == 0)) {
        return c + 1;
    }
    if ((c >= 0x139 && c <= 0x148 && c % 2 == 1) || (c >= 0x179 && c <= 0x17E && c % 2 == 1)) {
        return c + 1;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    return c;
}

// The answer as the tools show it: no control or bidirectional character,
// no echoed "pwd=" value; a long one is cut, its length said, so the box
// stays on the screen.
std::string AnswerShown(std::string_view answer) {
    const std::string clean = fax::CleanPeerText(answer, {}, fax::PeerTextForm::Lines);
    std::size_t characters = 0;
    std::size_t lines = 1;
    std::size_t cut = std::string::npos;
    for (std::size_t at = 0; at < clean.size(); ++characters) {
        if (cut == std::string::npos &&
            (characters == kAnswerShownChars || lines > kAnswerShownLines)) {
            cut = at;
        }
        lines += clean[at] == '\n' ? 1 : 0;
        at += fax::DecodeUtf8(clean, at).length;
    }
    if (cut == std::string::npos) {
        return clean;
    }
    std::string shown = clean.substr(0, cut);
    while (!shown.empty() && shown.back() == '\n') {
        shown.pop_back();
    }
    return shown + "\n……\n（回答共 " + std::to_string(characters) +
           " 个字符，这里只显示开头部分。）";
}

}  // namespace

std::optional<Notice> NoticeFor(const fax::SendOutcome& outcome, const std::string& typedPath,
                                bool closing) {
    using Kind = fax::SendOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Answered:
            return Notice{false, AnswerShown(outcome.answer)};
        case Kind::Refused:
            // A negative code is a failure, not a fax id: the error box says so.
            return Notice{true, RefusalUtf8(outcome.refusalCode, outcome.answer)};
        case Kind::Failed:
            return Notice{true,
                          SendFailureUtf8(outcome.failure.kind,
                                          FailureReasonUtf8(outcome.failure, outcome.excerpt))};
        case Kind::NotSent:
            // Closing the window cancelled it: the user asked for that.
            if (closing) {
                return std::nullopt;
            }
            return Notice{false, NotSentUtf8()};
        case Kind::DocumentError:
            return Notice{true, DocumentProblemUtf8(outcome, typedPath)};
    }
    return Notice{true, SendFailureUtf8(outcome.failure.kind, outcome.failure.reason)};
}

std::string OutcomeInBriefUtf8(const fax::SendOutcome& outcome, const std::string& typedPath) {
    using Kind = fax::SendOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Answered:
            break;
        case Kind::Refused:
            return RefusalSentenceUtf8(outcome.refusalCode, true);
        case Kind::Failed:
            return FailureInBriefUtf8(outcome.failure, outcome.excerpt);
        case Kind::NotSent:
            return NotSentUtf8();
        case Kind::DocumentError:
            return DocumentUnreadUtf8(outcome, typedPath);
    }
    return {};
}

std::string TitleFromFileName(std::string_view fileName) {
    const std::string_view name = fileName.substr(0, fileName.find('.'));
    if (name.empty()) {
        return {};
    }
    // The first character is kept whole, however many bytes it takes.
    const std::size_t first = fax::DecodeUtf8(name, 0).length;
    std::string title(name.substr(0, first));
    for (std::size_t at = first; at < name.size();) {
        const fax::Utf8Char character = fax::DecodeUtf8(name, at);
        const char32_t lower = Lower(character.value);
        if (lower == character.value) {
            title += name.substr(at, character.length);  // also keeps bytes that decode to nothing
        } else {
            fax::AppendUtf8(title, lower);
        }
        at += character.length;
    }
    return title;
}

}  // namespace app
