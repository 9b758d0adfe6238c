#pragma once
// Who a faxsend run sends to: numbers from --to and from list files, each
// through the one number rule, with where it came from for the messages.

#include <cstddef>
#include <filesystem>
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

/// The numbers of a CSV file's bytes, from its number column
/// (journal::ReadContactsCsv: UTF-8 or GBK, with or without a header). Any
/// bad row is refused as `FILE line N: WHY`.
fax::Expected<std::vector<std::string>, std::string> NumbersFromCsv(std::string_view bytes,
                                                                    std::string_view fileName);

/// The numbers in the file at `path` (at most kMaxListBytes): a CSV file
/// when its name ends in ".csv" (in any case), else one number a line. Or
/// the line saying why there are none to be had (the file, or its bad line).
fax::Expected<std::vector<std::string>, std::string> NumbersFromFile(const std::string& path);

/// The numbers of the members of `group` in the phone book at `bookPath`,
/// or why there are none to be had (the book cannot be used, no such group).
fax::Expected<std::vector<std::string>, std::string> NumbersOfGroup(
    const std::filesystem::path& bookPath, const std::string& group);

/// The largest list file read.
inline constexpr std::size_t kMaxListBytes = 16 * 1024 * 1024;

}  // namespace faxsend
