#include "fax/ReplyText.h"

#include <optional>

#include "fax/AsciiCase.h"

namespace fax {
namespace {

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The reply ends at its first zero byte, as a C string would.
std::string_view UpToZero(std::string_view body) {
    return body.substr(0, body.find('\0'));
}

// The second non-empty item: items end at CR or LF, except inside a stretch
// opened by ' or " and closed by the same character.
std::optional<std::string_view> SecondItem(std::string_view text) {
    std::size_t i = 0;
    int found = 0;
    while (i < text.size()) {
        while (i < text.size() && IsLineBreak(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            break;
        }
        const std::size_t start = i;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (IsLineBreak(c)) {
                break;
            } else if (c == '\'' || c == '"') {
                quote = c;
            }
        }
        if (++found == 2) {
            return text.substr(start, i - start);
        }
    }
    return std::nullopt;
}

// Removes every non-overlapping occurrence, left to right, without rescanning
// what the removal joins together.
std::string RemoveIgnoringAsciiCase(std::string_view text, std::string_view pattern) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= pattern.size() &&
            EqualsIgnoringAsciiCase(text.substr(i, pattern.size()), pattern)) {
            i += pattern.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

bool HasAnswerLine(std::string_view replyBody) {
    return SecondItem(UpToZero(replyBody)).has_value();
}

std::string ExtractReplyText(std::string_view replyBody, std::string_view serviceNamespace) {
    const std::optional<std::string_view> line = SecondItem(UpToZero(replyBody));
    if (!line) {
        return {};
    }
    std::string openTag = "<string xmlns=\"";
    openTag += serviceNamespace;
    openTag += "\">";
    return RemoveIgnoringAsciiCase(RemoveIgnoringAsciiCase(*line, openTag), "</string>");
}

std::string AnswerBody(std::string_view serviceNamespace, std::string_view text) {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"";
    body += serviceNamespace;
    body += "\">";
    body += text;
    body += "</string>";
    return body;
}

}  // namespace fax
