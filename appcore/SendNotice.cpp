#include "appcore/SendNotice.h"

#include <cstdint>

#include "appcore/WindowText.h"

namespace app {
namespace {

// The code point at `at` and its length in bytes; a byte that starts no
// valid sequence counts as one character of its own.
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    if (length == 0 || at + length > text.size()) {
        return {U'\uFFFD', 1};
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {U'\uFFFD', 1};
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    return {code, length};
}

void Encode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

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

}  // namespace

std::optional<Notice> NoticeFor(const fax::SendOutcome& outcome, const std::string& typedPath,
                                bool closing) {
    using Kind = fax::SendOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Answered:
            return Notice{false, outcome.answer};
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

std::string TitleFromFileName(std::string_view fileName) {
    const std::string_view name = fileName.substr(0, fileName.find('.'));
    if (name.empty()) {
        return {};
    }
    // The first character is kept whole, however many bytes it takes.
    const std::size_t first = Decode(name, 0).second;
    std::string title(name.substr(0, first));
    for (std::size_t at = first; at < name.size();) {
        const auto [code, length] = Decode(name, at);
        const char32_t lower = Lower(code);
        if (lower == code) {
            title += name.substr(at, length);  // also keeps bytes that decode to nothing
        } else {
            Encode(lower, title);
        }
        at += length;
    }
    return title;
}

}  // namespace app
