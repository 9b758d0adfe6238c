#pragma once
// Contacts in a CSV file as people keep them: UTF-8 with or without a BOM,
// or GBK as spreadsheet programs on Chinese Windows save it. Reading gives
// every good row and every bad one with its line and why, so the caller
// can show a preview and then store the good rows in one transaction
// (PhoneBook::AddAll). Writing gives UTF-8 with a BOM and CRLF lines, which
// those spreadsheet programs read back with the Chinese intact.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fax/FaxNumber.h"
#include "journal/PhoneBook.h"

namespace journal {

enum class CsvEncoding {
    Utf8,     ///< valid UTF-8 without a BOM (plain ASCII included)
    Utf8Bom,  ///< a UTF-8 BOM first
    Gbk,      ///< not UTF-8, read as GBK (code page 936)
};

/// Why a row (or the whole file) cannot be read.
struct CsvProblem {
    enum class Kind {
        BadNumber,       ///< the number cell is not a fax number (see `number`)
        MissingNumber,   ///< the row has no number
        Undecodable,     ///< bytes that are neither UTF-8 nor GBK; nothing is read
        Utf16,           ///< a UTF-16 file (Unicode text); nothing is read
        NoNumberColumn,  ///< a header without a number column; nothing is read
        OpenQuote,       ///< a quoted cell that never closes; the rest is not read
    };
    Kind kind = Kind::BadNumber;
    std::size_t line = 0;        ///< 1-based line of the file where the row starts
    std::string cell;            ///< the number cell as written (BadNumber)
    fax::BadFaxNumber number{};  ///< BadNumber: why, and the first bad character's place

    /// Whether nothing of the file can be read (not a row's fault alone).
    bool StopsTheFile() const noexcept {
        return kind == Kind::Undecodable || kind == Kind::Utf16 || kind == Kind::NoNumberColumn;
    }
};

/// One good row.
struct CsvContact {
    std::size_t line = 0;
    Contact contact;  ///< number normalized; groups split from the group cell
};

struct CsvRead {
    CsvEncoding encoding = CsvEncoding::Utf8;
    bool header = false;  ///< columns were taken from a header row
    std::vector<CsvContact> contacts;
    std::vector<CsvProblem> problems;  ///< in line order
    /// Rows whose number an earlier row of the file has; they are merged
    /// into it when stored.
    std::size_t repeatedNumbers = 0;
};

/// Reads contacts from the bytes of a CSV file. A first row that holds no
/// fax number and names a known column is a header. With a header row, columns
/// are found by name (姓名/name, 传真/传真号码/号码/fax/number, 单位/公司/
/// organisation/company, 备注/note, 分组/group, in either case); without
/// one they are name, number, organisation, note, group in that order, and
/// a row of one cell is a number. Blank rows are skipped. The group cell
/// may name several groups separated by ';', '；', '、' or ','.
CsvRead ReadContactsCsv(std::string_view bytes);

/// The group names in a cell as people type it: separated by ';', '；',
/// '、' or ',', trimmed, empty and repeated names left out.
std::vector<std::string> SplitGroupNames(std::string_view cell);
/// The group names joined by ';', as the CSV export and the lists show them.
std::string JoinGroupNames(const std::vector<std::string>& groups);

/// The contacts as CSV: a BOM, the header 姓名,传真号码,单位,备注,分组,
/// one CRLF line per contact, groups joined by ';'.
std::string WriteContactsCsv(const std::vector<Contact>& contacts);

}  // namespace journal
