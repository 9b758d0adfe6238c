/*
 * Splits settings text into classified lines without copying: each view points into the caller's
 * text, which must outlive the result. ReadSettingsLines carries two things from line to line, the
 * current section and the last key, and the order of its tests decides what an ambiguous line
 * becomes. StopOrComment finds where a name, key or value ends, and Trimmed then drops the blanks
 * around it. Nothing is rejected here; an unusable line is marked by its kind and reading goes on.
 */
#include "fax/SettingsLines.h"

namespace fax {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSettingsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSettingsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Where the first of `stops` is, or an inline comment starts (a ';' after a
// blank), or the end.
std::size_t StopOrComment(std::string_view text, std::string_view stops) {
    bool afterBlank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (stops.find(text[i]) != std::string_view::npos || (afterBlank && text[i] == ';')) {
            return i;
        }
        afterBlank = IsSettingsBlank(text[i]);
    }
    return text.size();
}

// Cuts before trimming: in "key= ;note" the blank before ';' is what marks the comment, and
// trimming first would turn ";note" into the value.
std::string_view ValueOf(std::string_view raw) {
    return Trimmed(raw.substr(0, StopOrComment(raw, {})));
}

}  // namespace

bool IsSettingsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<SettingsLine> ReadSettingsLines(std::string_view text) {
    std::vector<SettingsLine> lines;
    std::string_view section, lastKey;
    for (std::size_t number = 1; !text.empty(); ++number) {
        SettingsLine line;
        line.number = number;
        const std::size_t length = text.find('\n');
        if (length == std::string_view::npos) {
            line.text = text;
            text = {};
        } else {
            // The length test keeps an empty first line from reading before the text. "a\r\n"
            // gives text "a", end "\r\n" and removes three bytes.
            const bool crlf = length > 0 && text[length - 1] == '\r';
            line.text = text.substr(0, crlf ? length - 1 : length);
            line.end = text.substr(line.text.size(), crlf ? 2 : 1);
            text.remove_prefix(length + 1);
        }
        std::string_view content = line.text;
        // Only `content` loses the mark; line.text keeps it, so text plus end still reproduces the
        // input, and its bytes count towards the length limit.
        if (number == 1 && content.starts_with(kByteOrderMark)) {
            content.remove_prefix(kByteOrderMark.size());
        }
        const std::string_view bare = Trimmed(content);
        line.section = section;
        if (line.text.size() > kLongestSettingsLine) {
            line.kind = SettingsLineKind::TooLong;
        } else if (bare.empty()) {
            line.kind = SettingsLineKind::Blank;
        } else if (bare.front() == ';' || bare.front() == '#') {
            line.kind = SettingsLineKind::Comment;
        } else if (!lastKey.empty() && IsSettingsBlank(content.front())) {
            line.kind = SettingsLineKind::Continuation;
            line.key = lastKey;
            line.value = ValueOf(bare);
        } else if (bare.front() == '[') {
            // The search skips the '[', hence the + 1: "[ab] x" gives close 3 and the name "ab".
            // In "[ab ;c]" the comment comes first, so the line is refused.
            const std::size_t close = StopOrComment(bare.substr(1), "]") + 1;
            if (close < bare.size() && bare[close] == ']') {
                line.kind = SettingsLineKind::Section;
                section = line.section = bare.substr(1, close - 1);
                // Without this, an indented line under the new header would continue a key of the
                // previous section.
                lastKey = {};
            } else {
                line.kind = SettingsLineKind::Refused;
            }
        } else if (const std::size_t separator = StopOrComment(bare, "=:");
                   separator < bare.size() && (bare[separator] == '=' || bare[separator] == ':')) {
            line.kind = SettingsLineKind::KeyValue;
            line.key = Trimmed(bare.substr(0, separator));
            line.value = ValueOf(bare.substr(separator + 1));
            lastKey = line.key;
        } else {
            line.kind = SettingsLineKind::Refused;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace fax
