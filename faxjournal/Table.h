#pragma once
// The journal's rows as text: an aligned table, TSV, CSV or JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/Journal.h"

namespace faxjournal {

enum class Format { Table, Tsv, Csv, Json };

/// "table", "tsv", "csv" or "json".
std::optional<Format> FormatFromName(const std::string& name);

/// UTC milliseconds as local "YYYY-MM-DD HH:MM:SS".
std::string LocalTime(std::int64_t utcMs);

/// A local "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" or a span back from `nowMs`
/// ("36h", "7d") as UTC milliseconds; nothing for other text.
std::optional<std::int64_t> ParseSince(const std::string& text, std::int64_t nowMs);

/// The rows with a header line: time, document, number, outcome, id,
/// delivery (JSON: an array of objects with every field).
std::string FormatRows(const std::vector<journal::SendRecord>& rows, Format format);

/// Every field of one row and its report items, as NAME: value lines.
std::string DescribeRow(const journal::SendRecord& row,
                        const std::vector<journal::ReportItem>& reports);

}  // namespace faxjournal
