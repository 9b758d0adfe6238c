#include "fax/ReplyExcerpt.h"

#include <array>
#include <cstdint>

#include "fax/AsciiCase.h"
#include "fax/Utf8.h"

namespace fax {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kNoBreakSpace = 0xA0;

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool StartsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(at, prefix.size()), prefix);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view pattern, std::size_t from) {
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i) {
        if (StartsWithIgnoringCase(text, i, pattern)) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Every secret and every "pwd=" value becomes the mask.
// Format characters: shown as nothing, so a secret split by them reads
// whole on a screen (soft hyphen, zero-width space and joiners, the
// directional marks, word joiner and invisible operators, byte order mark).
bool IsFormat(char32_t c) {
    return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// `text` without its format characters; other bytes, valid or not, as they are.
std::string WithoutFormat(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char decoded = DecodeUtf8(text, i);
        if (!decoded.valid || !IsFormat(decoded.value)) {
            out.append(text.substr(i, decoded.length));
        }
        i += decoded.length;
    }
    return out;
}

std::string Mask(std::string_view raw, std::initializer_list<std::string_view> secrets) {
    const std::string shown = WithoutFormat(raw);
    const std::string_view text = shown;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool masked = false;
        for (const std::string_view secret : secrets) {
            if (!secret.empty() && StartsWithIgnoringCase(text, i, secret)) {
                out += kMask;
                i += secret.size();
                masked = true;
                break;
            }
        }
        if (masked) {
            continue;
        }
        if (StartsWithIgnoringCase(text, i, "pwd=")) {
            out.append(text.substr(i, 4));
            i += 4;
            const std::size_t start = i;
            while (i < text.size() && text[i] != '&' && text[i] != '<' && text[i] != '"' &&
                   text[i] != '\'' && !IsAsciiSpace(text[i])) {
                ++i;
            }
            if (i > start) {
                out += kMask;
            }
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Tags that sit inside a line of text rather than ending it.
bool IsInlineTag(std::string_view name) {
    static constexpr std::array<std::string_view, 20> kInline = {
        "a",     "abbr", "b", "big",   "cite", "code",   "em",  "font", "i",  "kbd",
        "label", "q",    "s", "small", "span", "strong", "sub", "sup",  "tt", "u"};
    for (const std::string_view tag : kInline) {
        if (EqualsIgnoringAsciiCase(name, tag)) {
            return true;
        }
    }
    return false;
}

// Decodes the entity at text[at] == '&' into out; the length used, 0 if none.
std::size_t DecodeEntity(std::string_view text, std::size_t at, std::string& out) {
    const std::size_t end = text.find(';', at);
    if (end == std::string_view::npos || end - at > 10) {
        return 0;
    }
    const std::string_view name = text.substr(at + 1, end - at - 1);
    static constexpr std::array<std::pair<std::string_view, char32_t>, 6> kNamed = {{
        {"lt", '<'},
        {"gt", '>'},
        {"amp", '&'},
        {"quot", '"'},
        {"apos", '\''},
        {"nbsp", 0xA0},
    }};
    for (const auto& [entity, c] : kNamed) {
        if (name == entity) {
            AppendUtf8(out, c);
            return end - at + 1;
        }
    }
    if (name.size() < 2 || name[0] != '#') {
        return 0;
    }
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') {
            digit = static_cast<std::uint32_t>(AsciiLower(c) - 'a' + 10);
        } else {
            return 0;
        }
        value = value * (hex ? 16U : 10U) + digit;
        if (value > 0x10FFFF) {
            return 0;
        }
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
        value = 0xFFFD;
    }
    AppendUtf8(out, value);
    return end - at + 1;
}

// Markup out: text with a line break wherever a block tag stood.
std::string StripMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '&') {
            if (const std::size_t used = DecodeEntity(text, i, out); used > 0) {
                i += used;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c != '<' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = text[i + 1];
        if (StartsWithIgnoringCase(text, i, "<!--")) {
            const std::size_t end = text.find("-->", i + 4);
            i = end == std::string_view::npos ? text.size() : end + 3;
            out += '\n';
            continue;
        }
        if (!IsAsciiLetter(next) && next != '/' && next != '!' && next != '?') {
            out += c;  // a plain "<", as in "a < b"
            ++i;
            continue;
        }
        const std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        const std::size_t nameStart = i + 1 + (next == '/' ? 1 : 0);
        std::size_t nameEnd = nameStart;
        while (nameEnd < close &&
               (IsAsciiLetter(text[nameEnd]) || (text[nameEnd] >= '0' && text[nameEnd] <= '9'))) {
            ++nameEnd;
        }
        const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        i = close + 1;
        if (next != '/' &&
            (EqualsIgnoringAsciiCase(name, "script") || EqualsIgnoringAsciiCase(name, "style"))) {
            // The block's content is code, never a message.
            const std::string closing = "</" + std::string(name);
            const std::size_t end = FindIgnoringCase(text, closing, i);
            const std::size_t after =
                end == std::string_view::npos ? std::string_view::npos : text.find('>', end);
            i = after == std::string_view::npos ? text.size() : after + 1;
            out += '\n';
            continue;
        }
        if (!IsInlineTag(name)) {
            out += '\n';
        }
    }
    return out;
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

bool IsMeaningful(char32_t c) {
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return c != 0xFFFD && c != kNoBreakSpace && !IsControl(c);
}

// Blanks folded as text is built: a run of them becomes one space, written
// only before the next character that is not blank, so none leads or trails.
class SpaceFolding {
  public:
    SpaceFolding(std::string& out, std::size_t& chars) : out_(out), chars_(chars) {}
    void Blank() { pending_ = !out_.empty(); }
    /// Before a character that is not blank.
    void Char() {
        if (pending_) {
            out_ += ' ';
            ++chars_;
            pending_ = false;
        }
    }

  private:
    std::string& out_;
    std::size_t& chars_;
    bool pending_ = false;
};

// At most kExcerptMaxChars code points of `text`, which has `chars`: cut
// with an ellipsis, no space before it.
std::string Bounded(std::string text, std::size_t chars);

// One line made clean: UTF-8, no controls, single spaces, trimmed. Sets
// `meaningful` when a letter or digit is in it. Counts its code points.
std::string CleanLine(std::string_view line, bool& meaningful, std::size_t& chars) {
    std::string out;
    meaningful = false;
    chars = 0;
    SpaceFolding folding(out, chars);
    std::size_t i = 0;
    while (i < line.size()) {
        const Utf8Char decoded = DecodeUtf8(line, i);
        const char32_t c = decoded.value;
        i += decoded.length;
        if (IsControl(c) || c == ' ' || c == kNoBreakSpace) {
            folding.Blank();
            continue;
        }
        folding.Char();
        if (c == 0xFFFD) {
            out += kReplacement;
        } else {
            AppendUtf8(out, c);
        }
        ++chars;
        meaningful = meaningful || IsMeaningful(c);
    }
    return out;
}

// The first `count` code points of valid UTF-8.
std::string_view FirstChars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        i += DecodeUtf8(text, i).length;
    }
    return text.substr(0, i);
}

std::string Bounded(std::string text, std::size_t chars) {
    if (chars <= kExcerptMaxChars) {
        return text;
    }
    std::string cut(FirstChars(text, kExcerptMaxChars - 1));
    while (!cut.empty() && cut.back() == ' ') {
        cut.pop_back();
    }
    return cut + std::string(kEllipsis);
}

// Characters a terminal acts on rather than shows, or that reorder what it shows.
bool IsHidden(char32_t c) {
    return IsControl(c) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string MaskSecrets(std::string_view text, std::initializer_list<std::string_view> secrets) {
    return Mask(text, secrets);
}

std::string CleanPeerText(std::string_view text, std::initializer_list<std::string_view> secrets,
                          PeerTextForm form) {
    const std::string masked = Mask(text, secrets);
    const bool excerpt = form == PeerTextForm::Excerpt;
    std::string out;
    out.reserve(masked.size());
    std::size_t chars = 0;
    SpaceFolding folding(out, chars);
    for (std::size_t i = 0; i < masked.size();) {
        const Utf8Char decoded = DecodeUtf8(masked, i);
        char32_t c = decoded.value;
        i += decoded.length;
        if (c == '\r') {
            if (i < masked.size() && masked[i] == '\n') {
                continue;  // CR LF: the LF is the break
            }
            c = '\n';
        }
        if (c == '\n' && form == PeerTextForm::OneLine) {
            c = ' ';
        }
        if (excerpt && (c == '\n' || c == '\t' || c == ' ')) {
            folding.Blank();
            continue;
        }
        folding.Char();
        if (c == '\t') {
            out += ' ';
        } else if (c == '\n') {
            out += '\n';
        } else if (!decoded.valid || IsHidden(c)) {
            out += kReplacement;
        } else {
            AppendUtf8(out, c);
        }
        ++chars;
    }
    return excerpt ? Bounded(std::move(out), chars) : out;
}

std::string ReplyExcerpt(std::string_view reply, std::initializer_list<std::string_view> secrets) {
    const std::string text = StripMarkup(Mask(reply, secrets));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        bool meaningful = false;
        std::size_t chars = 0;
        const std::string line =
            CleanLine(std::string_view(text).substr(start, end - start), meaningful, chars);
        if (meaningful) {
            // Again after the markup is gone: a secret split by a tag is whole now.
            std::string excerpt = Mask(line, secrets);
            bool dummy = false;
            excerpt = CleanLine(excerpt, dummy, chars);
            return Bounded(std::move(excerpt), chars);
        }
        start = end + 1;
    }
    return {};
}

}  // namespace fax
