#pragma once
// The phone book's contacts as a table for Qt's item views. Rows are read
// from the book a page at a time as the view asks for them, so a book of
// many thousands of contacts opens and scrolls without reading it whole.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QTableView;

#include "journal/PhoneBook.h"

namespace app {

class ContactTable : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Name, Number, Organisation, Groups, Note, ColumnCount };

    explicit ContactTable(journal::PhoneBook& book, QObject* parent = nullptr);

    /// Shows the contacts matching `text` (all when empty) in `group` (all
    /// when empty); false, showing none, when the book cannot be read.
    bool SetQuery(const std::string& text, const std::string& group);
    /// Reads the rows again after the book has changed.
    bool Reload();
    /// The book's problem with the last read, if any.
    const std::optional<journal::Error>& Problem() const noexcept { return problem_; }

    /// The contact shown at `row`, or nothing when it cannot be read.
    std::optional<journal::Contact> ContactAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    static constexpr int kPage = 200;
    const std::vector<journal::Contact>* Page(int row) const;

    journal::PhoneBook& book_;
    journal::ContactQuery query_;
    std::int64_t count_ = 0;
    mutable std::map<std::int64_t, std::vector<journal::Contact>> pages_;
    mutable std::optional<journal::Error> problem_;
};

/// Sets up `view` for the table: whole rows selected, nothing edited in
/// place, each column wide enough for what it usually holds (measured, not
/// read from the rows, which may be many thousands).
void ShowContacts(QTableView& view, ContactTable* table);

/// Fills `combo` with 全部联系人 and each group of `book` with its number
/// of members, the group's name as each item's data; the group chosen
/// before stays chosen. The book's problem when it cannot be read.
std::optional<journal::Error> FillGroups(QComboBox& combo, journal::PhoneBook& book);

}  // namespace app
