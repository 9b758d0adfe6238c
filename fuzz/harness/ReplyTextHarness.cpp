/*
 * Runs the reply-text extractor on fuzzed bytes and compares it with a small reference splitter.
 * CheckReplyText cuts the input into a namespace and a body, fences the body after its first zero
 * byte, and extracts the text. SecondItem then finds the item the text must come from, and
 * IsSubsequence checks that the extractor only dropped bytes. A broken property leaves through
 * Require as an exception.
 */
#include <optional>
#include <string>
#include <string_view>

#include "ExactBuffer.h"
#include "Harnesses.h"
#include "Property.h"
#include "fax/ReplyText.h"

namespace fuzzharness {
namespace {

constexpr std::string_view kUsualNamespace = "http://tempuri.org/";

// The second non-empty item, written plainly as a reference: CR and LF end
// an item except inside a stretch opened by ' or " and closed by the same.
std::optional<std::string_view> SecondItem(std::string_view text) {
    // One pass with a final step at i == size, where a made-up '\n' closes an item the text leaves
    // open. "a\r\n'b\nc'd" gives "'b\nc'd": the quoted line feed does not split.
    int items = 0;
    std::size_t start = 0;
    bool inItem = false;
    char quote = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? '\n' : text[i];
        const bool lineBreak = c == '\r' || c == '\n';
        if (!inItem) {
            if (!lineBreak) {
                inItem = true;
                start = i;
                quote = (c == '\'' || c == '"') ? c : 0;
            }
            continue;
        }
        // The end overrides an open quote, so "1\n'ab" still yields "'ab".
        if (quote != 0 && !end) {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (lineBreak) {
            if (++items == 2) {
                return text.substr(start, i - start);
            }
            inItem = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
        }
    }
    return std::nullopt;
}

// Greedy match in order; an empty part passes.
bool IsSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (const char c : whole) {
        if (at < part.size() && part[at] == c) {
            ++at;
        }
    }
    return at == part.size();
}

}  // namespace

void CheckReplyText(Bytes input) {
    if (input.empty()) {
        return;
    }
    const std::string_view all(reinterpret_cast<const char*>(input.data()), input.size());
    std::string_view rest = all.substr(1);
    std::string_view chosen = kUsualNamespace;
    if (static_cast<unsigned char>(all[0]) >= 0x80) {
        // 0x85 asks for 5 bytes; a shorter input gives what it has, and 0x80 gives an empty
        // namespace.
        const std::size_t length = std::min<std::size_t>(all[0] & 0x7F, rest.size());
        chosen = rest.substr(0, length);
        rest.remove_prefix(length);
    }

    const ExactBuffer ns(chosen);
    ExactBuffer body(rest);
    // Without a zero byte find gives npos, and min turns that into the body's size.
    const std::size_t zero = std::min(rest.find('\0'), rest.size());
    body.FenceFrom(zero + 1);  // reading the zero itself is fine, past it is not

    const std::string text = fax::ExtractReplyText(body.View(), ns.View());
    const std::string_view beforeZero = body.View().substr(0, zero);

    Require(text.size() <= zero, "the text is longer than the bytes before the zero byte");
    Require(text.find('\0') == std::string::npos, "the text holds a zero byte");
    Require(text == fax::ExtractReplyText(beforeZero, ns.View()),
            "bytes after the zero byte changed the text");

    const std::optional<std::string_view> item = SecondItem(beforeZero);
    Require(fax::HasAnswerLine(body.View()) == item.has_value(),
            "HasAnswerLine disagrees with the items of the reply");
    if (!item) {
        Require(text.empty(), "a reply without a second item gave text");
        return;
    }
    Require(IsSubsequence(text, *item), "the text holds bytes that are not in the second item");
    // Dropped bytes pass the subsequence check, so a tag-free item must also match exactly.
    if (item->find('<') == std::string_view::npos) {
        Require(text == *item, "a second item without tags was changed");
    }
}

}  // namespace fuzzharness
