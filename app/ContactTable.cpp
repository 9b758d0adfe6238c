#include "app/ContactTable.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include "appcore/PhoneBookWords.h"

namespace app {

ContactTable::ContactTable(journal::PhoneBook& book, QObject* parent)
    : QAbstractTableModel(parent), book_(book) {
    Reload();
}

bool ContactTable::SetQuery(const std::string& text, const std::string& group) {
    query_.text = text;
    query_.group = group;
    return Reload();
}

bool ContactTable::Reload() {
    beginResetModel();
    pages_.clear();
    problem_.reset();
    const auto count = book_.Count(query_);
    if (count) {
        count_ = *count;
    } else {
        count_ = 0;
        problem_ = count.error();
    }
    endResetModel();
    return !problem_;
}

const std::vector<journal::Contact>* ContactTable::Page(int row) const {
    const std::int64_t first = row / kPage * kPage;
    if (const auto found = pages_.find(first); found != pages_.end()) {
        return &found->second;
    }
    journal::ContactQuery query = query_;
    query.offset = first;
    query.limit = kPage;
    auto read = book_.Search(query);
    if (!read) {
        problem_ = read.error();
        return nullptr;
    }
    // Only the pages near the view are kept; scrolling far reads again.
    if (pages_.size() > 16) {
        pages_.clear();
    }
    return &(pages_[first] = std::move(*read));
}

std::optional<journal::Contact> ContactTable::ContactAt(int row) const {
    if (row < 0 || row >= count_) {
        return std::nullopt;
    }
    const std::vector<journal::Contact>* page = Page(row);
    const auto at = static_cast<std::size_t>(row % kPage);
    if (page == nullptr || at >= page->size()) {
        return std::nullopt;
    }
    return (*page)[at];
}

int ContactTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(count_);
}

int ContactTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactTable::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const std::vector<journal::Contact>* page = Page(index.row());
    const auto at = static_cast<std::size_t>(index.row() % kPage);
    if (page == nullptr || at >= page->size()) {
        return {};
    }
    const std::vector<std::string> cells = ContactCells((*page)[at]);
    return QString::fromStdString(cells.at(static_cast<std::size_t>(index.column())));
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
    view.setModel(table);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.verticalHeader()->setDefaultSectionSize(22);
    view.horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics(view.font());
    const int wide = metrics.horizontalAdvance(QStringLiteral("汉"));
    const int digit = metrics.horizontalAdvance(QStringLiteral("0"));
    const int padding = 2 * wide;
    view.setColumnWidth(ContactTable::Name, 9 * wide + padding);
    view.setColumnWidth(ContactTable::Number, 14 * digit + padding);
    view.setColumnWidth(ContactTable::Organisation, 7 * wide + padding);
    view.setColumnWidth(ContactTable::Groups, 5 * wide + padding);
}

std::optional<journal::Error> FillGroups(QComboBox& combo, journal::PhoneBook& book) {
    const QSignalBlocker quiet(combo);
    const QString current = combo.currentData().toString();
    combo.clear();
    combo.addItem(QStringLiteral("全部联系人"), QString());
    const auto groups = book.Groups();
    if (groups) {
        for (const journal::GroupInfo& group : *groups) {
            const QString name = QString::fromStdString(group.name);
            combo.addItem(QStringLiteral("%1（%2 人）").arg(name).arg(group.members), name);
        }
    }
    combo.setCurrentIndex(std::max(0, combo.findData(current)));
    return groups ? std::nullopt : std::optional<journal::Error>(groups.error());
}

}  // namespace app
