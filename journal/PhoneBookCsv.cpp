/*
 * Turns the bytes of a contact CSV into checked contacts plus a list of problems, and turns
 * contacts back into such a file. Reading runs in fixed stages: the bytes are brought to UTF-8,
 * SplitRecords cuts them into trimmed cells, the first record decides which cell holds which
 * field, and each data record then becomes either a contact or a problem. Encoding faults and a
 * header lacking a number column end the read early, while a bad number costs only its own row.
 */
#include "journal/PhoneBookCsv.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "fax/TextCodec.h"
#include "fax/Utf8.h"
#include "journal/SendLog.h"

namespace journal {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The enumerators index the reader's column map, and their order is also the cell order assumed
// for a file without a header. Moving one changes how such files are read, and kColumns must match
// their count.
enum class Column { Name, Number, Organisation, Note, Group };
constexpr std::size_t kColumns = 5;

struct HeaderWord {
    std::string_view word;
    Column column;
};

// Header cells are compared after trimming and with ASCII letters lowered.
constexpr std::array<HeaderWord, 22> kHeaderWords = {{
    {"姓名", Column::Name},
    {"名字", Column::Name},
    {"联系人", Column::Name},
    {"name", Column::Name},
    {"传真", Column::Number},
    {"传真号码", Column::Number},
    {"传真号", Column::Number},
    {"号码", Column::Number},
    {"fax", Column::Number},
    {"number", Column::Number},
    {"fax number", Column::Number},
    {"单位", Column::Organisation},
    {"公司", Column::Organisation},
    {"organisation", Column::Organisation},
    {"organization", Column::Organisation},
    {"company", Column::Organisation},
    {"备注", Column::Note},
    {"note", Column::Note},
    {"notes", Column::Note},
    {"分组", Column::Group},
    {"group", Column::Group},
    {"groups", Column::Group},
}};

// The group cell's separators, ASCII and full-width.
constexpr std::array<std::string_view, 5> kGroupSeparators = {";", "；", "、", ",", "，"};

struct Record {
    std::size_t line = 0;
    std::vector<std::string> cells;
};

std::string Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::size_t LineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The offset of the first byte that is not part of valid UTF-8, if any.
std::optional<std::size_t> FirstNonUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const fax::Utf8Char c = fax::DecodeUtf8(text, at);
        if (!c.valid) {
            return at;
        }
        at += c.length;
    }
    return std::nullopt;
}

// Splits RFC 4180 records, counting lines as the file has them: a record
// starts on the line where its first cell does. A quoted cell may hold
// commas, doubled quotes and line breaks. Empty lines give no record.
// False when a quoted cell runs to the end of the text; `openLine` is where
// it started.
bool SplitRecords(std::string_view text, std::vector<Record>& records, std::size_t& openLine) {
    std::size_t line = 1;
    Record record{1, {}};
    std::string cell;
    bool quoted = false;
    bool cellStarted = false;  // the cell has had a character other than blanks
    bool rowHasText = false;
    const auto endCell = [&] {
        // Quoted cells are trimmed too, so blanks just inside the quotes vanish along with those
        // between a closing quote and the comma.
        record.cells.push_back(Trim(cell));
        cell.clear();
        cellStarted = false;
    };
    const auto endRecord = [&] {
        endCell();
        // Drops blank lines and the empty record left after a final line break. A line of bare
        // commas counts as text, so it is kept and later reported as having no number.
        if (rowHasText) {
            records.push_back(std::move(record));
        }
        record = Record{line, {}};
        rowHasText = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one, so "a""b" yields a"b. The second quote is
                // skipped here, or it would be examined again as a possible closing quote.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') {
                    ++line;
                }
                cell += c;
            }
            continue;
        }
        // A quote is special only before any other text in the cell; in 5"x it is an ordinary
        // character. Blanks gathered before it are discarded, and text after the closing quote is
        // appended to the same cell.
        if (c == '"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
            rowHasText = true;
            cell.clear();
            openLine = line;
        } else if (c == ',') {
            endCell();
            rowHasText = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            // The count must go up before endRecord, which stamps the next record with it. CR LF
            // was folded into one break above, so it counts once.
            ++line;
            endRecord();
        } else {
            if (c != ' ' && c != '\t') {
                cellStarted = true;
                rowHasText = true;
            }
            cell += c;
        }
    }
    // The unfinished record is dropped; those completed earlier stay in `records` for the caller.
    if (quoted) {
        return false;
    }
    endRecord();
    return true;
}

// Expects a cell already trimmed by SplitRecords and matches the whole of it: "Fax" is a number
// column, "Fax no." is unknown. Lowering byte by byte leaves Chinese text intact, since the bytes
// of a multi-byte UTF-8 character all lie outside ASCII.
std::optional<Column> HeaderColumn(const std::string& cell) {
    std::string word = cell;
    std::transform(word.begin(), word.end(), word.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const HeaderWord& known : kHeaderWords) {
        if (known.word == word) {
            return known.column;
        }
    }
    return std::nullopt;
}

}  // namespace

// Each pass takes the text up to the nearest separator of any kind, then steps over that
// separator's own width, 1 byte for ';' and 3 for '；'. For "A；B;A" the pieces end at bytes 1, 5
// and 7; the second A is a repeat, so the result is A, B.
std::vector<std::string> SplitGroupNames(std::string_view cell) {
    std::vector<std::string> groups;
    std::size_t from = 0;
    while (from <= cell.size()) {
        std::size_t end = cell.size();
        std::size_t width = 0;
        for (const std::string_view separator : kGroupSeparators) {
            const std::size_t at = cell.find(separator, from);
            if (at < end) {
                end = at;
                width = separator.size();
            }
        }
        std::string group = Trim(cell.substr(from, end - from));
        if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end()) {
            groups.push_back(std::move(group));
        }
        if (end == cell.size()) {
            break;
        }
        from = end + width;
    }
    return groups;
}

std::string JoinGroupNames(const std::vector<std::string>& groups) {
    std::string joined;
    for (const std::string& group : groups) {
        joined += joined.empty() ? group : ";" + group;
    }
    return joined;
}

CsvRead ReadContactsCsv(std::string_view bytes) {
    CsvRead read;
    const auto fileProblem = [&read](CsvProblem::Kind kind, std::size_t line) {
        read.problems.push_back(CsvProblem{kind, line, {}, {}});
        return read;
    };
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return fileProblem(CsvProblem::Kind::Utf16, 1);
    }
    std::string text;
    if (bytes.starts_with(kBom)) {
        read.encoding = CsvEncoding::Utf8Bom;
        text = bytes.substr(kBom.size());
        // A BOM commits the file to UTF-8: bad bytes after it are a fault, with no second try as
        // GBK.
        if (const auto bad = FirstNonUtf8(text)) {
            return fileProblem(CsvProblem::Kind::Undecodable, LineAt(text, *bad));
        }
    } else if (!FirstNonUtf8(bytes)) {
        text = bytes;
    } else {
        // GBK comes second because Chinese UTF-8 text can often be decoded as GBK too, giving
        // wrong characters, while GBK text seldom passes as UTF-8.
        read.encoding = CsvEncoding::Gbk;
        fax::Expected<std::string, std::size_t> decoded = fax::Utf8FromGbk(bytes);
        if (!decoded) {
            return fileProblem(CsvProblem::Kind::Undecodable, LineAt(bytes, decoded.error()));
        }
        text = std::move(*decoded);
    }

    std::vector<Record> records;
    std::size_t openLine = 0;
    const bool closed = SplitRecords(text, records, openLine);

    // Which cell holds which field.
    std::array<std::optional<std::size_t>, kColumns> where{};
    std::size_t first = 0;
    // A row holding a fax number is data, even with a cell that reads like
    // a header word (a note that says 备注).
    const bool firstHasNumber =
        !records.empty() &&
        std::any_of(records[0].cells.begin(), records[0].cells.end(), [](const std::string& cell) {
            return fax::NormalizeFaxNumber(cell).has_value();
        });
    if (!records.empty() && !firstHasNumber) {
        for (std::size_t i = 0; i < records[0].cells.size(); ++i) {
            // The first cell naming a field wins: in 姓名,传真,号码 the number comes from cell 1 and
            // cell 2 is ignored. Columns with unknown names are left unread.
            if (const auto column = HeaderColumn(records[0].cells[i]);
                column && !where[static_cast<std::size_t>(*column)]) {
                where[static_cast<std::size_t>(*column)] = i;
                read.header = true;
            }
        }
    }
    if (read.header) {
        if (!where[static_cast<std::size_t>(Column::Number)]) {
            return fileProblem(CsvProblem::Kind::NoNumberColumn, records[0].line);
        }
        first = 1;
    } else {
        for (std::size_t i = 0; i < kColumns; ++i) {
            where[i] = i;
        }
    }

    std::unordered_set<std::string> seen;
    for (std::size_t r = first; r < records.size(); ++r) {
        const Record& record = records[r];
        const auto cellOf = [&](Column column) -> std::string {
            std::optional<std::size_t> at = where[static_cast<std::size_t>(column)];
            // A headerless row of one cell is a bare number.
            if (!read.header && record.cells.size() == 1) {
                at = column == Column::Number ? std::optional<std::size_t>(0) : std::nullopt;
            }
            // A row may be shorter than the column map; a field past its last cell reads as empty.
            return at && *at < record.cells.size() ? record.cells[*at] : std::string();
        };
        const std::string number = cellOf(Column::Number);
        if (number.empty()) {
            read.problems.push_back(
                CsvProblem{CsvProblem::Kind::MissingNumber, record.line, {}, {}});
            continue;
        }
        const fax::Expected<std::string, fax::BadFaxNumber> digits =
            fax::NormalizeFaxNumber(number);
        if (!digits) {
            read.problems.push_back(
                CsvProblem{CsvProblem::Kind::BadNumber, record.line, number, digits.error()});
            continue;
        }
        CsvContact row;
        row.line = record.line;
        row.contact.name = cellOf(Column::Name);
        row.contact.number = *digits;
        row.contact.organisation = cellOf(Column::Organisation);
        row.contact.note = cellOf(Column::Note);
        row.contact.groups = SplitGroupNames(cellOf(Column::Group));
        // Repeats are found by normalized number, and the row is kept all the same: three rows
        // with one number give three contacts and a count of 2.
        if (!seen.insert(row.contact.number).second) {
            ++read.repeatedNumbers;
        }
        read.contacts.push_back(std::move(row));
    }
    // The rows completed before the open quote have been read by now, so adding this problem last
    // keeps `problems` in line order.
    if (!closed) {
        read.problems.push_back(CsvProblem{CsvProblem::Kind::OpenQuote, openLine, {}, {}});
    }
    return read;
}

std::string WriteContactsCsv(const std::vector<Contact>& contacts) {
    std::string out(kBom);
    // These words must stay in kHeaderWords, or ReadContactsCsv could not find the columns of an
    // exported file.
    out += "姓名,传真号码,单位,备注,分组\r\n";
    for (const Contact& contact : contacts) {
        out += CsvField(contact.name) + ',' + CsvField(contact.number) + ',' +
               CsvField(contact.organisation) + ',' + CsvField(contact.note) + ',' +
               CsvField(JoinGroupNames(contact.groups)) + "\r\n";
    }
    return out;
}

}  // namespace journal
