#pragma once
// What the 通讯录 window and the recipients dialog say about the phone
// book, in Chinese, for every view: the column titles, a contact's cells,
// why the book cannot be used, what a CSV import would do and what it did.

#include <string>
#include <string_view>
#include <vector>

#include "journal/PhoneBook.h"
#include "journal/PhoneBookCsv.h"

namespace app {

/// The table's column titles: 姓名, 传真号码, 单位, 分组, 备注.
const std::vector<std::string>& ContactColumns();

/// A contact's cells in ContactColumns' order, groups joined by "、".
std::vector<std::string> ContactCells(const journal::Contact& contact);

/// Why the phone book cannot be used: the file, why and what to do.
/// Nothing in the file is changed.
std::string PhoneBookProblemUtf8(const journal::Error& error);

/// Why one CSV row cannot be imported: "第 N 行：…".
std::string CsvProblemUtf8(const journal::CsvProblem& problem);

/// Whether the read may be imported at all: false when the whole file was
/// refused (undecodable, UTF-16, no number column) or has no good row.
bool CsvImportable(const journal::CsvRead& read);

/// The question before an import: how many contacts would come in, each
/// bad row with its line and why (those are left out), and whether to
/// import the rest. When nothing can be imported, why and what to do.
std::string CsvImportQuestion(const journal::CsvRead& read);

/// What the import did: added, merged into contacts already there, unchanged.
std::string CsvImportDoneUtf8(const journal::ImportCounts& counts);

/// What the export wrote.
std::string CsvExportDoneUtf8(std::size_t contacts, std::string_view path);

/// The question before removing a contact, naming it.
std::string RemoveContactQuestion(const journal::Contact& contact);

/// "共 N 个联系人".
std::string ContactCountUtf8(long long count);

}  // namespace app
