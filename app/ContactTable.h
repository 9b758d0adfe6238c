#pragma once
// The phone book's contacts as a table for Qt's item views, drawn from the
// window's model (PhoneBookModel), which reads a page at a time, so a book
// of many thousands of contacts opens and scrolls without reading it whole.

#include <QAbstractTableModel>
#include <optional>
#include <string>

#include "appcore/PhoneBookModel.h"

class QComboBox;
class QTableView;

namespace app {

class ContactTable : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Name, Number, Organisation, Groups, Note, ColumnCount };

    explicit ContactTable(PhoneBookModel& model, QObject* parent = nullptr);

    /// Shows the contacts matching `text` (all when empty) in `group` (all
    /// when empty); the book's problem when it cannot be read.
    std::optional<journal::Error> SetQuery(const std::string& text, const std::string& group);
    /// Reads the rows again after the book has changed.
    std::optional<journal::Error> Reload();

    /// The contact shown at `row`, or nothing when it cannot be read.
    std::optional<journal::Contact> ContactAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    PhoneBookModel& model_;
    std::string text_;
    std::string group_;
};

/// Sets up `view` for the table: whole rows selected, nothing edited in
/// place, each column wide enough for what it usually holds (measured, not
/// read from the rows, which may be many thousands).
void ShowContacts(QTableView& view, ContactTable* table);

/// Fills `combo` with 全部联系人 and each group with its number of members,
/// the group's name as each item's data; the group chosen before stays
/// chosen. The book's problem when it cannot be read.
std::optional<journal::Error> FillGroups(QComboBox& combo, PhoneBookModel& model);

}  // namespace app
