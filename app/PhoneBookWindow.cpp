#include "app/PhoneBookWindow.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppTitle.h"
#include "app/ContactTable.h"
#include "appcore/PhoneBookWords.h"
#include "appcore/Recipients.h"
#include "fax/FaxNumber.h"
#include "fax/Paths.h"
#include "journal/PhoneBookCsv.h"

namespace app {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Utf8(const QString& text) {
    return text.trimmed().toStdString();
}

bool AskYes(QWidget* parent, const std::string& question) {
    return QMessageBox::question(parent, ApplicationTitle(), Text(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// The group cell as CSV files write it: names split at the usual separators.
std::vector<std::string> GroupsOf(const QString& typed) {
    std::vector<std::string> groups;
    static const QRegularExpression separators(QStringLiteral("[,;，；、]"));
    for (const QString& part : typed.split(separators, Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty()) {
            groups.push_back(Utf8(part));
        }
    }
    return groups;
}

}  // namespace

ContactEditor::ContactEditor(const journal::Contact& contact, QWidget* parent)
    : QDialog(parent),
      Name(new QLineEdit(Text(contact.name), this)),
      Number(new QLineEdit(Text(contact.number), this)),
      Organisation(new QLineEdit(Text(contact.organisation), this)),
      Note(new QLineEdit(Text(contact.note), this)),
      Groups(new QLineEdit(this)),
      Problem(new QLabel(this)),
      Save(new QPushButton(QStringLiteral("保存"), this)),
      contact_(contact) {
    setObjectName(QStringLiteral("ContactEditor"));
    setWindowTitle(contact.id == 0 ? QStringLiteral("新建联系人") : QStringLiteral("编辑联系人"));
    setMinimumWidth(420);
    QStringList groups;
    for (const std::string& group : contact.groups) {
        groups << Text(group);
    }
    Groups->setText(groups.join(QStringLiteral("、")));
    Number->setPlaceholderText(QStringLiteral("只填数字，可以用空格或短横线分隔"));
    Groups->setPlaceholderText(QStringLiteral("多个分组用顿号或逗号分开"));
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00020"));
    Problem->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名："), Name);
    form->addRow(QStringLiteral("传真号码："), Number);
    form->addRow(QStringLiteral("单位："), Organisation);
    form->addRow(QStringLiteral("备注："), Note);
    form->addRow(QStringLiteral("分组："), Groups);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    Save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Problem);
    layout->addLayout(buttons);
    connect(Save, &QPushButton::clicked, this, &ContactEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &ContactEditor::reject);
}

void ContactEditor::accept() {
    const std::string typed = Utf8(Number->text());
    const auto number = fax::NormalizeFaxNumber(typed);
    if (!number) {
        Problem->setText(Text(BadNumberUtf8("传真号码“" + typed + "”", number.error())));
        Problem->show();
        Number->setFocus();
        return;
    }
    contact_.name = Utf8(Name->text());
    contact_.number = *number;
    contact_.organisation = Utf8(Organisation->text());
    contact_.note = Utf8(Note->text());
    contact_.groups = GroupsOf(Groups->text());
    QDialog::accept();
}

PhoneBookWindow::PhoneBookWindow(const std::filesystem::path& path, QWidget* parent)
    : QDialog(parent),
      Group(new QComboBox(this)),
      Search(new QLineEdit(this)),
      Table(new QTableView(this)),
      Status(new QLabel(this)),
      AddButton(new QPushButton(QStringLiteral("新建联系人…"), this)),
      EditButton(new QPushButton(QStringLiteral("编辑…"), this)),
      RemoveButton(new QPushButton(QStringLiteral("删除"), this)),
      NewGroupButton(new QPushButton(QStringLiteral("新建分组…"), this)),
      RenameGroupButton(new QPushButton(QStringLiteral("重命名分组…"), this)),
      RemoveGroupButton(new QPushButton(QStringLiteral("删除分组"), this)),
      ImportButton(new QPushButton(QStringLiteral("导入 CSV…"), this)),
      ExportButton(new QPushButton(QStringLiteral("导出 CSV…"), this)) {
    setObjectName(QStringLiteral("PhoneBook"));
    setWindowTitle(QStringLiteral("通讯录"));
    resize(820, 520);

    Search->setPlaceholderText(QStringLiteral("输入姓名、号码或单位搜索"));
    Search->setClearButtonEnabled(true);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Status->setWordWrap(true);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("分组："), this));
    filter->addWidget(Group);
    filter->addWidget(Search, 1);
    auto* contactButtons = new QHBoxLayout;
    for (QPushButton* button : {AddButton, EditButton, RemoveButton, NewGroupButton,
                                RenameGroupButton, RemoveGroupButton}) {
        contactButtons->addWidget(button);
    }
    contactButtons->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(ImportButton);
    fileButtons->addWidget(ExportButton);
    fileButtons->addStretch();
    fileButtons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(Table, 1);
    layout->addWidget(Status);
    layout->addLayout(contactButtons);
    layout->addLayout(fileButtons);
    connect(close, &QPushButton::clicked, this, &PhoneBookWindow::reject);

    auto opened = journal::PhoneBook::Open(path);
    if (!opened) {
        ShowStatus(PhoneBookProblemUtf8(opened.error()), true);
        for (QWidget* part : findChildren<QWidget*>()) {
            if (part != close && part != Status && qobject_cast<QLabel*>(part) == nullptr) {
                part->setEnabled(false);
            }
        }
        return;
    }
    book_.emplace(std::move(*opened));
    table_ = new ContactTable(*book_, this);
    ShowContacts(*Table, table_);
    LoadGroups();
    Requery();
    Search->setFocus();

    connect(Search, &QLineEdit::textChanged, this, &PhoneBookWindow::Requery);
    connect(Group, &QComboBox::currentIndexChanged, this, &PhoneBookWindow::Requery);
    connect(Table, &QTableView::doubleClicked, this, &PhoneBookWindow::EditContact);
    connect(AddButton, &QPushButton::clicked, this, &PhoneBookWindow::AddContact);
    connect(EditButton, &QPushButton::clicked, this, &PhoneBookWindow::EditContact);
    connect(RemoveButton, &QPushButton::clicked, this, &PhoneBookWindow::RemoveContact);
    connect(NewGroupButton, &QPushButton::clicked, this, &PhoneBookWindow::NewGroup);
    connect(RenameGroupButton, &QPushButton::clicked, this, &PhoneBookWindow::RenameGroup);
    connect(RemoveGroupButton, &QPushButton::clicked, this, &PhoneBookWindow::RemoveGroup);
    connect(ImportButton, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("选择要导入的 CSV 文件"), {},
                                         QStringLiteral("CSV 文件 (*.csv *.txt)"));
        if (!file.isEmpty()) {
            Import(file);
        }
    });
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("导出通讯录到 CSV 文件"), QStringLiteral("通讯录.csv"),
            QStringLiteral("CSV 文件 (*.csv)"));
        if (!file.isEmpty()) {
            Export(file);
        }
    });
}

void PhoneBookWindow::ShowStatus(const std::string& text, bool problem) {
    Status->setText(Text(text));
    Status->setStyleSheet(problem ? QStringLiteral("color: #b00020") : QString());
}

bool PhoneBookWindow::Report(const journal::Error& error) {
    ShowStatus(PhoneBookProblemUtf8(error), true);
    return false;
}

void PhoneBookWindow::LoadGroups() {
    if (const auto problem = FillGroups(*Group, *book_)) {
        Report(*problem);
    }
}

void PhoneBookWindow::Requery() {
    if (!table_->SetQuery(Search->text().toStdString(),
                          Group->currentData().toString().toStdString())) {
        Report(*table_->Problem());
        return;
    }
    ShowStatus(ContactCountUtf8(table_->rowCount()) +
               "。双击一行可以编辑；导入的 CSV 文件要有传真号码列。");
}

void PhoneBookWindow::AddContact() {
    journal::Contact contact;
    if (const QString group = Group->currentData().toString(); !group.isEmpty()) {
        contact.groups.push_back(group.toStdString());
    }
    ContactEditor editor(contact, this);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    const auto stored = book_->Add(editor.Edited());
    if (!stored) {
        Report(stored.error());
        return;
    }
    LoadGroups();
    Requery();
    if (*stored != journal::Stored::Added) {
        ShowStatus("号码 " + editor.Edited().number + " 已在通讯录中，已合并到原有的联系人。");
    }
}

void PhoneBookWindow::EditContact() {
    const QModelIndexList rows = Table->selectionModel()->selectedRows();
    const std::optional<journal::Contact> contact =
        rows.isEmpty() ? std::nullopt : table_->ContactAt(rows.front().row());
    if (!contact) {
        ShowStatus("请先在表格中选中要编辑的联系人。", true);
        return;
    }
    ContactEditor editor(*contact, this);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    const auto edited = book_->Update(editor.Edited());
    if (!edited) {
        Report(edited.error());
        return;
    }
    LoadGroups();
    Requery();
    if (*edited == journal::Edited::NumberTaken) {
        ShowStatus("号码 " + editor.Edited().number + " 已属于另一个联系人；没有修改。", true);
    }
}

void PhoneBookWindow::RemoveContact() {
    const QModelIndexList rows = Table->selectionModel()->selectedRows();
    const std::optional<journal::Contact> contact =
        rows.isEmpty() ? std::nullopt : table_->ContactAt(rows.front().row());
    if (!contact) {
        ShowStatus("请先在表格中选中要删除的联系人。", true);
        return;
    }
    if (!AskYes(this, RemoveContactQuestion(*contact))) {
        return;
    }
    if (const auto removed = book_->Remove(contact->number); !removed) {
        Report(removed.error());
        return;
    }
    LoadGroups();
    Requery();
}

std::optional<QString> PhoneBookWindow::AskName(const QString& question, const QString& current) {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, windowTitle(), question, QLineEdit::Normal, current, &ok)
            .trimmed();
    if (!ok || name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void PhoneBookWindow::NewGroup() {
    const auto name = AskName(QStringLiteral("新分组的名称："), {});
    if (!name) {
        return;
    }
    const auto created = book_->CreateGroup(Utf8(*name));
    if (!created) {
        Report(created.error());
        return;
    }
    LoadGroups();
    Group->setCurrentIndex(Group->findData(*name));
    if (!*created) {
        ShowStatus("分组“" + Utf8(*name) + "”已经有了。");
    }
}

void PhoneBookWindow::RenameGroup() {
    const QString from = Group->currentData().toString();
    if (from.isEmpty()) {
        ShowStatus("请先在“分组”中选择要重命名的分组。", true);
        return;
    }
    const auto to = AskName(QStringLiteral("分组“%1”的新名称：").arg(from), from);
    if (!to) {
        return;
    }
    const auto renamed = book_->RenameGroup(Utf8(from), Utf8(*to));
    if (!renamed) {
        Report(renamed.error());
        return;
    }
    if (!*renamed) {
        ShowStatus("已有名为“" + Utf8(*to) + "”的分组；请换一个名称。", true);
        return;
    }
    LoadGroups();
    Group->setCurrentIndex(Group->findData(*to));
}

void PhoneBookWindow::RemoveGroup() {
    const QString group = Group->currentData().toString();
    if (group.isEmpty()) {
        ShowStatus("请先在“分组”中选择要删除的分组。", true);
        return;
    }
    if (!AskYes(this, "要删除分组“" + Utf8(group) + "”吗？其中的联系人会留在通讯录中。")) {
        return;
    }
    if (const auto removed = book_->RemoveGroup(Utf8(group)); !removed) {
        Report(removed.error());
        return;
    }
    LoadGroups();
    Requery();
}

bool PhoneBookWindow::Import(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        ShowStatus("无法读取文件“" + file.toStdString() + "”（" + in.errorString().toStdString() +
                       "）；请检查文件名和权限。",
                   true);
        return false;
    }
    const QByteArray bytes = in.readAll();
    const journal::CsvRead read =
        journal::ReadContactsCsv({bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!CsvImportable(read)) {
        QMessageBox::warning(this, ApplicationTitle(), Text(CsvImportQuestion(read)));
        return false;
    }
    if (!AskYes(this, CsvImportQuestion(read))) {
        ShowStatus("没有导入任何联系人。");
        return false;
    }
    std::vector<journal::Contact> contacts;
    contacts.reserve(read.contacts.size());
    for (const journal::CsvContact& row : read.contacts) {
        contacts.push_back(row.contact);
    }
    const auto counts = book_->AddAll(contacts);
    if (!counts) {
        return Report(counts.error());
    }
    LoadGroups();
    Requery();
    ShowStatus(CsvImportDoneUtf8(*counts));
    return true;
}

bool PhoneBookWindow::Export(const QString& file) {
    const auto contacts = book_->Search({});
    if (!contacts) {
        return Report(contacts.error());
    }
    const std::string bytes = journal::WriteContactsCsv(*contacts);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        ShowStatus("无法写入文件“" + file.toStdString() + "”（" + out.errorString().toStdString() +
                       "）；请换一个位置保存。",
                   true);
        return false;
    }
    ShowStatus(CsvExportDoneUtf8(contacts->size(), file.toStdString()));
    return true;
}

}  // namespace app
