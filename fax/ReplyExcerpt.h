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

}  // namespace fax
