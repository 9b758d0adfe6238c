/*
 * Presents the phone book model to Qt's item views and fills the group chooser. ContactTable keeps
 * no rows, only the last search text and group, so that Reload can run the same query again after
 * a change. Cells are made on demand from the model's row, and read problems are returned to the
 * caller.
 */
#include "app/ContactTable.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace app {

ContactTable::ContactTable(PhoneBookModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

std::optional<journal::Error> ContactTable::SetQuery(const std::string& text,
                                                     const std::string& group) {
    text_ = text;
    group_ = group;
    return Reload();
}

std::optional<journal::Error> ContactTable::Reload() {
    // The query runs inside the reset, so the views drop their old indexes first and ask for the
    // new row count afterwards. The reset is ended on failure too.
    beginResetModel();
    const journal::Result<void> shown = model_.Show(text_, group_);
    endResetModel();
    return shown ? std::nullopt : std::optional<journal::Error>(shown.error());
}

std::optional<journal::Contact> ContactTable::ContactAt(int row) const {
    if (row < 0 || row >= model_.RowCount()) {
        return std::nullopt;
    }
    // A row that fails to read becomes nothing, and data then leaves its cells blank.
    auto contact = model_.Row(row);
    return contact ? std::optional<journal::Contact>(std::move(*contact)) : std::nullopt;
}

int ContactTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.RowCount());
}

int ContactTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactTable::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const std::optional<journal::Contact> contact = ContactAt(index.row());
    if (!contact) {
        return {};
    }
    // The order of ContactCells has to match the Column enum, by which ShowContacts sets the
    // widths.
    return QString::fromStdString(
        ContactCells(*contact).at(static_cast<std::size_t>(index.column())));
}

QVariant ContactTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    return QString::fromStdString(ContactColumns().at(static_cast<std::size_t>(section)));
}

void ShowContacts(QTableView& view, ContactTable* table) {
    // The model goes in before the widths, because a header without columns ignores
    // setColumnWidth.
    view.setModel(table);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.verticalHeader()->setDefaultSectionSize(22);
    view.horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics(view.font());
    // If 汉 is 12 pixels wide and 0 is 6, the padding is 24, Name gets 9 * 12 + 24 = 132 and Number
    // 14 * 6 + 24 = 108.
    const int wide = metrics.horizontalAdvance(QStringLiteral("汉"));
    const int digit = metrics.horizontalAdvance(QStringLiteral("0"));
    const int padding = 2 * wide;
    view.setColumnWidth(ContactTable::Name, 9 * wide + padding);
    view.setColumnWidth(ContactTable::Number, 14 * digit + padding);
    view.setColumnWidth(ContactTable::Organisation, 7 * wide + padding);
    view.setColumnWidth(ContactTable::Groups, 5 * wide + padding);
}

std::optional<journal::Error> FillGroups(QComboBox& combo, PhoneBookModel& model) {
    // Clearing and refilling would otherwise signal index changes, though the user chose nothing.
    const QSignalBlocker quiet(combo);
    const QString current = combo.currentData().toString();
    combo.clear();
    combo.addItem(QStringLiteral("全部联系人"), QString());
    const auto groups = model.Groups();
    if (groups) {
        for (const journal::GroupInfo& group : *groups) {
            combo.addItem(QString::fromStdString(GroupChoiceText(group)),
                          QString::fromStdString(group.name));
        }
    }
    // findData gives -1 for a group that no longer exists; max turns that into item 0, the whole
    // book.
    combo.setCurrentIndex(std::max(0, combo.findData(current)));
    return groups ? std::nullopt : std::optional<journal::Error>(groups.error());
}

}  // namespace app
