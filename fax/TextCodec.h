#pragma once
// Text in the code page of Chinese Windows (936, GBK), as spreadsheet
// programs there save a CSV file, turned into the UTF-8 used inside.
// Backends: TextCodecPosix.cpp (iconv), TextCodecWindows.cpp (code page 936).

#include <cstddef>
#include <string>
#include <string_view>

#include "fax/Expected.h"

namespace fax {

/// The UTF-8 form of GBK text; else the offset of the first byte that does
/// not start a GBK character (a broken pair, or one cut off at the end).
Expected<std::string, std::size_t> Utf8FromGbk(std::string_view bytes);

/// The offset of the first byte where `bytes` breaks GBK's form (one byte
/// below 0x80, or a lead 0x81-0xFE and a trail 0x40-0xFE other than 0x7F),
/// or bytes.size() when the whole text has that form.
std::size_t GbkFormEnd(std::string_view bytes) noexcept;

}  // namespace fax
