#pragma once
// The 通讯录 window's logic, for both views: the contacts list (searched,
// by group, read a page at a time so a book of 10,000 scrolls at once), the
// groups list, the contact form and its checks, the questions before a
// removal, and CSV import (a preview first, then all or nothing) and export.
// Every text is Chinese and says what to do.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fax/FaxNumber.h"
#include "journal/PhoneBook.h"
#include "journal/PhoneBookCsv.h"

namespace app {

/// The contacts table's column titles: 姓名, 传真号码, 单位, 分组, 备注.
const std::vector<std::string>& ContactColumns();
/// A contact's cells in ContactColumns' order; groups joined by ';'.
std::vector<std::string> ContactCells(const journal::Contact& contact);

/// A group as a list of groups offers it: "NAME（N 人）".
std::string GroupChoiceText(const journal::GroupInfo& group);

/// What the window says when the phone book cannot be used: the file, why,
/// and what to do. Nothing in the file is changed.
std::string PhoneBookUnavailableText(const journal::Error& error);

/// The contact form as typed; groups separated by ';', '；', '、' or ','.
struct ContactForm {
    std::string name;
    std::string number;
    std::string organisation;
    std::string note;
    std::string groups;
};

/// The form filled from a stored contact, for editing.
ContactForm FormOf(const journal::Contact& contact);

/// What an action did: whether it worked, and the text to show (a short
/// confirmation, or the reason and what to do).
struct Answer {
    bool ok = false;
    std::string text;
};

/// The question before removing a contact; the default answer is no.
std::string RemoveContactQuestion(const journal::Contact& contact);
/// The question before removing a group; its members stay in the book.
std::string RemoveGroupQuestion(const journal::GroupInfo& group);

/// An import file read and checked against the book, before anything is stored.
struct ImportPreview {
    journal::CsvRead read;
    std::int64_t known = 0;  ///< good rows whose number the book has (merged)
    bool canImport = false;  ///< some good rows and nothing that stops the file
    bool hasBadRows = false;
    /// What the file holds, each bad row (line and why, the first
    /// kMaxListedProblems), and the question to ask; or, when nothing can
    /// be imported, why and what to do.
    std::string text;
};

/// The most bad rows a preview lists one by one.
inline constexpr std::size_t kMaxListedProblems = 20;

class PhoneBookModel {
  public:
    /// Shows the book; rows are read `pageSize` at a time.
    explicit PhoneBookModel(journal::PhoneBook& book, std::int64_t pageSize = 200);

    /// Shows the contacts whose name, number or organisation holds `text`,
    /// in `group` when it is not empty; by name, then number.
    journal::Result<void> Show(std::string text, std::string group);
    /// How many contacts are shown.
    std::int64_t RowCount() const noexcept { return count_; }
    /// Contact `row` of those shown (0 <= row < RowCount()), reading its page
    /// when it is not at hand.
    journal::Result<journal::Contact> Row(std::int64_t row);
    /// Every group with its number of members, by name.
    journal::Result<std::vector<journal::GroupInfo>> Groups();

    /// Adds the contact of the form (a known number gets the fields it lacks).
    Answer Add(const ContactForm& form);
    /// Replaces contact `id` with the form.
    Answer Edit(std::int64_t id, const ContactForm& form);
    /// Removes the contact with this number.
    Answer Remove(const journal::Contact& contact);
    /// Creates an empty group.
    Answer CreateGroup(std::string_view name);
    /// Renames a group.
    Answer RenameGroup(std::string_view from, std::string_view to);
    /// Removes a group; its members stay.
    Answer RemoveGroup(std::string_view name);
    /// Puts contacts in a group or takes them out.
    Answer SetMembership(std::string_view group, const std::vector<std::string>& numbers,
                         bool member);

    /// Reads the CSV file's bytes (`fileName` as the window names it) and
    /// checks them against the book; nothing is stored.
    ImportPreview PreviewImport(std::string_view bytes, const std::string& fileName);
    /// Stores the preview's good rows in one transaction; none if one fails.
    Answer Import(const ImportPreview& preview);
    /// Every contact as CSV (UTF-8 with a BOM, CRLF), or why not.
    fax::Expected<std::string, std::string> ExportCsv();

  private:
    Answer Failed(const journal::Error& error);
    fax::Expected<journal::Contact, std::string> Check(const ContactForm& form) const;
    journal::Result<void> Reload();

    journal::PhoneBook& book_;
    std::int64_t pageSize_;
    journal::ContactQuery query_;
    std::int64_t count_ = 0;
    // Pages read, by their first row; cleared whenever the book changes.
    std::map<std::int64_t, std::vector<journal::Contact>> pages_;
};

}  // namespace app
