/*
 * Turns journal records into the text that faxjournal prints, and reads the words the user types
 * for a format or a time. The table, TSV and CSV forms share kHeader and Cells, so they show the
 * same columns; JSON and the description of a single entry go through more of the record's fields
 * themselves. Text is built in memory and returned, and writing it is left to the caller. Times
 * are stored as UTC milliseconds and become local time only at this edge.
 */
#include "faxjournal/Table.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "journal/SendLog.h"

namespace faxjournal {
namespace {

// The id column: the job id, or the refusal code.
std::string IdOf(const journal::SendRecord& row) {
    // The code wins when a record holds both; a record with neither gives an empty cell.
    if (row.end.refusalCode) {
        return std::to_string(*row.end.refusalCode);
    }
    return row.end.jobId;
}

std::vector<std::string> Cells(const journal::SendRecord& row) {
    return {LocalTime(row.intent.startedMs),
            row.intent.documentName,
            row.intent.destination,
            std::string(journal::OutcomeName(row.end.outcome)),
            IdOf(row),
            row.delivery};
}

// Has to match Cells in order and in number. FormatRows sizes its list of widths by this header
// and indexes it by cell, so an extra cell without a heading would run past the end.
const std::vector<std::string> kHeader = {"time",    "document", "number",
                                          "outcome", "id",       "delivery"};

std::string Tsv(std::string cell) {
    std::replace_if(
        cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return cell;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Display width: CJK and other wide characters take two columns.
std::size_t Width(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 character, and the length stands in for the
        // width: three or four bytes count as two columns, fewer as one. "传真" is 6 bytes, two
        // steps of 3, so its width is 4.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

// Here "id" is the number of the entry, the one show takes, whereas the id column of the table
// holds the job id or refusal code. Those two have separate members, and a missing number is
// written as null.
std::string JsonRow(const journal::SendRecord& row) {
    std::string out = "{\"id\":" + std::to_string(row.id);
    // Starts with a comma, so it can only follow a member already written; the id above is that
    // first member.
    const auto field = [&out](const char* name, const std::string& value) {
        out += std::string(",\"") + name + "\":" + Json(value);
    };
    out += ",\"time_utc_ms\":" + std::to_string(row.intent.startedMs);
    field("time", LocalTime(row.intent.startedMs));
    field("document", row.intent.documentName);
    field("path", row.intent.documentPath);
    out += ",\"size\":" + std::to_string(row.intent.documentSize);
    field("content_hash", row.intent.contentHash);
    field("number", row.intent.destination);
    field("account", row.intent.accountSerial);
    field("gateway", row.intent.gatewayHost);
    field("outcome", std::string(journal::OutcomeName(row.end.outcome)));
    field("job_id", row.end.jobId);
    out += ",\"refusal_code\":" +
           (row.end.refusalCode ? std::to_string(*row.end.refusalCode) : std::string("null"));
    field("answer", row.end.answerText);
    field("reason", row.end.failureReason);
    out += ",\"duration_ms\":" +
           (row.durationMs ? std::to_string(*row.durationMs) : std::string("null"));
    field("batch", row.intent.batchId);
    field("delivery", row.delivery);
    return out + "}";
}

}  // namespace

std::optional<Format> FormatFromName(const std::string& name) {
    if (name == "table") {
        return Format::Table;
    }
    if (name == "tsv") {
        return Format::Tsv;
    }
    if (name == "csv") {
        return Format::Csv;
    }
    if (name == "json") {
        return Format::Json;
    }
    return std::nullopt;
}

std::string LocalTime(std::int64_t utcMs) {
    const auto seconds = static_cast<std::time_t>(utcMs / 1000);
    // One thread formats: the shared buffer of std::localtime is safe here.
    const std::tm* local = std::localtime(&seconds);
    // A time that cannot be broken down into a date is shown as plain seconds instead of being
    // read through a null pointer.
    if (local == nullptr) {
        return std::to_string(utcMs / 1000);
    }
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local));
}

std::optional<std::int64_t> ParseSince(const std::string& text, std::int64_t nowMs) {
    if (text.size() >= 2 && (text.back() == 'h' || text.back() == 'd')) {
        std::int64_t count = 0;
        const char* last = text.data() + text.size() - 1;
        // Parses up to the suffix, and end must land on it, so "3x6h" is refused. For "36h" the
        // count is 36 and the result lies 36 * 3600 * 1000 = 129600000 ms before now. The upper
        // limit of 100000 keeps the product far inside 64 bits.
        const auto [end, error] = std::from_chars(text.data(), last, count);
        if (error != std::errc() || end != last || count < 0 || count > 100000) {
            return std::nullopt;
        }
        return nowMs - count * (text.back() == 'h' ? 3600 : 86400) * 1000;
    }
    std::tm local{};
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char tail = 0;
    const int got = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day,
                                &hour, &minute, &second, &tail);
    // The count of fields tells the forms apart: 3 is a date, 5 adds hour and minute, 6 adds
    // seconds. An hour without minutes gives 4 and a character after the seconds gives 7, and both
    // are refused. The ranges are tested here because mktime would carry a month 13 into the next
    // year instead of failing.
    if (!(got == 3 || got == 5 || got == 6) || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    // A tm counts years from 1900 and months from 0, so 2024-03-05 is stored as 124, 2 and 5.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving time applies on
    // that date.
    local.tm_isdst = -1;
    const std::time_t utc = std::mktime(&local);
    if (utc == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(utc) * 1000;
}

std::string FormatRows(const std::vector<journal::SendRecord>& rows, Format format) {
    std::string out;
    switch (format) {
        case Format::Json: {
            out = "[";
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The separator goes before each row but the first, so an empty journal gives a
                // valid "[]".
                out += (i == 0 ? "" : ",\n") + JsonRow(rows[i]);
            }
            return out + "]\n";
        }
        case Format::Csv:
        case Format::Tsv: {
            const bool csv = format == Format::Csv;
            const auto line = [&](const std::vector<std::string>& cells) {
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    out += (i == 0 ? ""
                            : csv  ? ","
                                   : "\t") +
                           (csv ? journal::CsvField(cells[i]) : Tsv(cells[i]));
                }
                out += csv ? "\r\n" : "\n";
            };
            line(kHeader);
            for (const journal::SendRecord& row : rows) {
                line(Cells(row));
            }
            return out;
        }
        case Format::Table:
            break;
    }
    std::vector<std::vector<std::string>> table = {kHeader};
    for (const journal::SendRecord& row : rows) {
        table.push_back(Cells(row));
        for (std::string& cell : table.back()) {
            // Done before the widths are measured, so that a line break in a document name can
            // neither split a row nor upset the columns.
            cell = Tsv(cell);
        }
    }
    std::vector<std::size_t> widths(kHeader.size(), 0);
    for (const auto& cells : table) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            widths[i] = std::max(widths[i], Width(cells[i]));
        }
    }
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            line += cells[i];
            if (i + 1 < cells.size()) {
                // The width is the largest in its column, so the subtraction cannot go below zero.
                // In a column whose widest cell takes 8 places, the heading "number" gets 8 - 6 +
                // 2 = 4 spaces, and the widest cell gets 2.
                line += std::string(widths[i] - Width(cells[i]) + 2, ' ');
            }
        }
        // An empty delivery cell would leave the padding of the column before it at the end of the
        // line.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out;
}

std::string DescribeRow(const journal::SendRecord& row,
                        const std::vector<journal::ReportItem>& reports) {
    std::string out;
    const auto line = [&out](const char* name, const std::string& value) {
        out += std::string(name) + ": " + value + "\n";
    };
    line("entry", std::to_string(row.id));
    line("time", LocalTime(row.intent.startedMs));
    line("document", row.intent.documentName);
    line("path", row.intent.documentPath);
    line("size", std::to_string(row.intent.documentSize) + " bytes");
    line("content hash", row.intent.contentHash);
    line("number", row.intent.destination);
    line("account", row.intent.accountSerial);
    line("gateway", row.intent.gatewayHost);
    std::string outcome(journal::OutcomeName(row.end.outcome));
    if (row.end.outcome == journal::Outcome::Unknown) {
        // Added for this outcome alone, because sending again without a check could deliver the
        // same fax twice.
        outcome += " (the gateway may have the fax: check its status reports before sending again)";
    }
    line("outcome", outcome);
    if (!row.end.jobId.empty()) {
        line("job id", row.end.jobId);
    }
    if (row.end.refusalCode) {
        line("refusal code", std::to_string(*row.end.refusalCode));
    }
    if (!row.end.answerText.empty()) {
        line("answer", row.end.answerText);
    }
    if (!row.end.failureReason.empty()) {
        line("reason", row.end.failureReason);
    }
    if (row.durationMs) {
        line("took", std::to_string(*row.durationMs) + " ms");
    }
    for (const journal::ReportItem& item : reports) {
        line("report", "#" + std::to_string(item.itemId) + " " + item.text);
    }
    return out;
}

}  // namespace faxjournal
