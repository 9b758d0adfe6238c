#pragma once
// A short, safe piece of a gateway's error reply, for a failure message.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fax {

/// Longest excerpt in characters (code points), the "…" of a cut included.
inline constexpr std::size_t kExcerptMaxChars = 200;

/// The first meaningful line of a reply body, fit to be shown to people:
/// - markup is stripped: comments, <script> and <style> blocks go whole,
///   inline tags (b, i, span, a, ...) vanish, any other tag ends a line; the
///   entities &lt; &gt; &amp; &quot; &apos; &nbsp; and &#N; / &#xN; are decoded;
/// - every control character becomes a space, runs of white space become one
///   space, and the line is trimmed; bytes that are not UTF-8 become U+FFFD;
/// - "meaningful" means holding a letter or digit (any non-ASCII character
///   other than U+FFFD and no-break space counts as one);
/// - each of `secrets` (ASCII case ignored) and the value of any "pwd="
///   becomes "***", before and after the markup is stripped, so an echoed
///   request never shows the digest;
/// - longer than kExcerptMaxChars, it is cut and ends in "…".
/// The result is valid UTF-8 without control characters; empty when no line
/// is meaningful. Never throws except std::bad_alloc.
std::string ReplyExcerpt(std::string_view reply, std::initializer_list<std::string_view> secrets);

/// `text` with each of `secrets` (ASCII case ignored) and the value of any
/// "pwd=" replaced by "***", as ReplyExcerpt masks them. Format characters
/// (zero-width space, soft hyphen, word joiner and the like), which a screen
/// shows as nothing, are dropped first, so a secret split by them is masked
/// too; nothing else changes. CleanPeerText and ReplyExcerpt mask the same way.
std::string MaskSecrets(std::string_view text, std::initializer_list<std::string_view> secrets);

/// How much of a peer's text a terminal is shown.
enum class PeerTextForm {
    Excerpt,  ///< one line of at most kExcerptMaxChars, for a message about a failure
    OneLine,  ///< line breaks become spaces, no cap: a table cell or a "NAME: value" line
    Lines,    ///< line breaks kept and no cap, for a result the user asked for
};

/// Text a peer sent (a fault string, a result value), fit to be written to a
/// terminal: `secrets` and any "pwd=" value masked as ReplyExcerpt masks
/// them; bytes that are not UTF-8 and every control character (C0 but line
/// breaks, DEL, C1, the bidirectional overrides) become U+FFFD, so no escape
/// or OSC sequence, bell or carriage return reaches the terminal; a tab is a
/// space; CR LF and a lone CR are a line break. OneLine: line breaks become
/// spaces. Excerpt: that, white space runs become one, and it is cut with "…"
/// past kExcerptMaxChars. Never throws except std::bad_alloc.
std::string CleanPeerText(std::string_view text, std::initializer_list<std::string_view> secrets,
                          PeerTextForm form);

}  // namespace fax
