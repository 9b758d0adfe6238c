#pragma once
// Who a faxsend run sends to: numbers from --to and from list files, each
// through the one number rule, with where it came from for the messages.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fax/Expected.h"
#include "fax/FaxNumber.h"

namespace faxsend {

/// Why `typed` is not a fax number, in a few words: "character 3 ("x") is
/// not a digit ...", "it holds no digit", or "it has more than 32 digits".
std::string BadNumberWords(const fax::BadFaxNumber& problem);

/// The numbers of a list file's text, one per line, in order: blank lines
/// and lines starting with "#" (after spaces) are skipped, a line's spaces
/// and carriage return around it dropped. The first bad line is refused as
/// `FILE line N: "TEXT" is not a fax number: WORDS`, `fileName` as given.
fax::Expected<std::vector<std::string>, std::string> NumbersFromLines(std::string_view text,
                                                                      std::string_view fileName);

/// The numbers in the file at `path` (at most kMaxListBytes), or the line
/// saying why there are none to be had (the file, or its bad line).
fax::Expected<std::vector<std::string>, std::string> NumbersFromFile(const std::string& path);

/// The largest list file read.
inline constexpr std::size_t kMaxListBytes = 16 * 1024 * 1024;

}  // namespace faxsend
