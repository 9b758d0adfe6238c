#pragma once
// The one reader of settings text: what each line is. The loader and the
// settings dialog's rewriter both read through it, so a line the dialog keeps
// is a line the loader takes, on every system alike.

#include <cstddef>
#include <string_view>
#include <vector>

namespace fax {

/// The longest line read, in bytes, its line end not counted. A longer one
/// is refused whole: no part of it is read as a key or a value.
inline constexpr std::size_t kLongestSettingsLine = 198;

enum class SettingsLineKind {
    Blank,         ///< nothing but blanks
    Comment,       ///< its first non-blank is ';' or '#'
    Section,       ///< "[name]"; text after the ']' is ignored
    KeyValue,      ///< "key=value" or "key:value", split at the first '=' or ':'
    Continuation,  ///< an indented line after a key of the same section: more of its value
    Refused,       ///< none of those (no separator, a '[' without ']')
    TooLong,       ///< longer than kLongestSettingsLine
};

struct SettingsLine {
    std::size_t number = 0;  ///< counted from 1
    std::string_view text;   ///< as written, without its line end
    std::string_view end;    ///< "\n", "\r\n", or empty on a last line without one
    SettingsLineKind kind = SettingsLineKind::Blank;
    /// The section the line is in, as written between the brackets
    /// (case and blanks count); a Section line's own name. Empty before the
    /// first section.
    std::string_view section;
    /// KeyValue: the key with blanks trimmed. Continuation: the key it continues.
    std::string_view key;
    /// KeyValue and Continuation: the value, an inline comment (a ';' after
    /// a blank) cut off and blanks trimmed.
    std::string_view value;
};

/// A blank as the reader trims it: C's white space (space, \t, \v, \f, \r, \n).
bool IsSettingsBlank(char c) noexcept;

/// Every line of `text`, in order. Lines end at '\n', a '\r' before it
/// being part of the line end. A UTF-8 byte order mark at the start of the
/// text is skipped. Blanks (IsSettingsBlank) are trimmed. A section, a key
/// and a value end at an inline comment too. Comments, blank lines and
/// refused lines do not end a key's continuation; a section does. A TooLong
/// line changes nothing for the lines after it. NUL is a byte like any other
/// here: callers refuse text holding one first. The views point into `text`.
std::vector<SettingsLine> ReadSettingsLines(std::string_view text);

}  // namespace fax
