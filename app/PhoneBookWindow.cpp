/*
 * Runs the phone book dialog and the editor for a single contact. The window opens a book, builds
 * a model on it and a table on the model; a changed search or group goes through Requery, while
 * changes to the book go to the model and their Answer to Show. ContactEditor knows nothing of the
 * book: it calls the saver it was given, and the window refreshes after the editor has closed. The
 * model and the table exist only once the book has opened, and the methods behind the buttons
 * count on that.
 */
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
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppTitle.h"
#include "app/ContactTable.h"

namespace app {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Trims white space at both ends, so form fields and group names reach the model without it; a
// text of blanks becomes empty.
std::string Utf8(const QString& text) {
    return text.trimmed().toStdString();
}

// No is the default button, so pressing Enter by reflex changes nothing, and a result other than
// Yes counts as a refusal.
bool AskYes(QWidget* parent, const std::string& question) {
    return QMessageBox::question(parent, ApplicationTitle(), Text(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// `adding` changes only the title; whether a contact is created or changed is decided by the saver
// passed in.
ContactEditor::ContactEditor(const ContactForm& form, bool adding, Saver save, QWidget* parent)
    : QDialog(parent),
      Name(new QLineEdit(Text(form.name), this)),
      Number(new QLineEdit(Text(form.number), this)),
      Organisation(new QLineEdit(Text(form.organisation), this)),
      Note(new QLineEdit(Text(form.note), this)),
      Groups(new QLineEdit(Text(form.groups), this)),
      Problem(new QLabel(this)),
      Save(new QPushButton(QStringLiteral("保存"), this)),
      save_(std::move(save)) {
    setObjectName(QStringLiteral("ContactEditor"));
    setWindowTitle(adding ? QStringLiteral("新建联系人") : QStringLiteral("编辑联系人"));
    setMinimumWidth(420);
    Number->setPlaceholderText(QStringLiteral("只填数字，可以用空格或短横线分隔"));
    Groups->setPlaceholderText(QStringLiteral("多个分组用顿号或逗号分开"));
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00020"));
    Problem->hide();

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("姓名："), Name);
    fields->addRow(QStringLiteral("传真号码："), Number);
    fields->addRow(QStringLiteral("单位："), Organisation);
    fields->addRow(QStringLiteral("备注："), Note);
    fields->addRow(QStringLiteral("分组："), Groups);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    // Enter in one of the fields presses 保存, which leads to accept below.
    Save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Problem);
    layout->addLayout(buttons);
    connect(Save, &QPushButton::clicked, this, &ContactEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &ContactEditor::reject);
}

// Overrides QDialog's slot so that the dialog can refuse to close: the save runs first, and
// QDialog::accept, which makes exec return Accepted, is reached only when it worked.
void ContactEditor::accept() {
    const Answer answer =
        save_({Utf8(Name->text()), Utf8(Number->text()), Utf8(Organisation->text()),
               Utf8(Note->text()), Utf8(Groups->text())});
    // Stored for refusals too, but the window reads it only after Accepted, when it holds the text
    // of the save that worked.
    said_ = answer.text;
    if (!answer.ok) {
        Problem->setText(Text(answer.text));
        Problem->show();
        // The typed values stay in their fields for another try; the focus goes to the number
        // whichever field was refused.
        Number->setFocus();
        return;
    }
    QDialog::accept();
}

// Builds the whole layout before opening the book, so that a failure can be shown in a finished
// window that the user can still close.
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
        ShowStatus(PhoneBookUnavailableText(opened.error()), true);
        // Disables the controls but leaves the labels readable and 关闭 working. The return below
        // also skips the connections, so no click or edit runs a slot that would dereference the
        // empty model_ or the null table_.
        for (QWidget* part : findChildren<QWidget*>()) {
            if (part != close && part != Status && qobject_cast<QLabel*>(part) == nullptr) {
                part->setEnabled(false);
            }
        }
        return;
    }
    // The order is fixed: the model is made from the opened book, and the table from the model.
    book_.emplace(std::move(*opened));
    model_.emplace(*book_);
    table_ = new ContactTable(*model_, this);
    ShowContacts(*Table, table_);
    // Done before the signals are connected, so filling Group does not start a query of its own;
    // the one explicit Requery loads the first rows.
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
        // The file dialog returns an empty name when the user cancels; the export below relies on
        // the same.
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
    // The empty style sheet takes the red of an earlier problem off again.
    Status->setStyleSheet(problem ? QStringLiteral("color: #b00020") : QString());
}

bool PhoneBookWindow::Report(const journal::Error& error) {
    ShowStatus(PhoneBookUnavailableText(error), true);
    return false;
}

// Finishes a change to the book: after a success the groups and rows are read again, after a
// refusal they stay as they are. The result tells callers whether to go on, for example to select
// a new group.
bool PhoneBookWindow::Show(const Answer& answer) {
    if (answer.ok) {
        LoadGroups();
        Requery();
    }
    // Written last because Requery puts the contact count on the same line and would overwrite the
    // answer.
    ShowStatus(answer.text, !answer.ok);
    return answer.ok;
}

void PhoneBookWindow::LoadGroups() {
    if (const auto problem = FillGroups(*Group, *model_)) {
        Report(*problem);
    }
}

// Runs on each edit of the search text, on a change of group and after a successful change to the
// book. It hands both filters to the table together, so that neither is lost when the other
// changes.
void PhoneBookWindow::Requery() {
    if (const auto problem = table_->SetQuery(Search->text().toStdString(),
                                              Group->currentData().toString().toStdString())) {
        Report(*problem);
        // Leaves before the count is written, so the problem stays on the status line.
        return;
    }
    ShowStatus("共 " + std::to_string(table_->rowCount()) +
               " 位联系人。双击一行可以编辑；导入的 CSV 文件要有传真号码列。");
}

// `what` is the verb put into the hint: "编辑" gives "请先在表格中选中要编辑的联系人。". The result is empty both
// when no row is selected and when the table has no contact for the row; the hint is already shown
// then, so callers just return.
std::optional<journal::Contact> PhoneBookWindow::Selected(const char* what) {
    const QModelIndexList rows = Table->selectionModel()->selectedRows();
    std::optional<journal::Contact> contact =
        rows.isEmpty() ? std::nullopt : table_->ContactAt(rows.front().row());
    if (!contact) {
        ShowStatus(std::string("请先在表格中选中要") + what + "的联系人。", true);
    }
    return contact;
}

void PhoneBookWindow::AddContact() {
    ContactForm form;
    // A new contact starts in the group the window is filtered by; the field is empty when no
    // group is chosen.
    form.groups = Group->currentData().toString().toStdString();
    ContactEditor editor(
        form, true, [this](const ContactForm& typed) { return model_->Add(typed); }, this);
    if (editor.exec() == QDialog::Accepted) {
        // The saver has already stored the contact while the editor was open, so only the refresh
        // and the message are left to do.
        Show({true, editor.Said()});
    }
}

void PhoneBookWindow::EditContact() {
    const std::optional<journal::Contact> contact = Selected("编辑");
    if (!contact) {
        return;
    }
    // The save addresses the contact by id, so it still finds the same one when the name and the
    // number have both been changed.
    const std::int64_t id = contact->id;
    ContactEditor editor(
        FormOf(*contact), false,
        [this, id](const ContactForm& typed) { return model_->Edit(id, typed); }, this);
    if (editor.exec() == QDialog::Accepted) {
        Show({true, editor.Said()});
    }
}

void PhoneBookWindow::RemoveContact() {
    const std::optional<journal::Contact> contact = Selected("删除");
    // Without a contact no question is asked, as Selected has already said what is missing.
    if (contact && AskYes(this, RemoveContactQuestion(*contact))) {
        Show(model_->Remove(*contact));
    }
}

// Keeps cancelling apart from an empty entry: Cancel gives nullopt, while OK on a blank field
// gives an empty string, which callers pass on for the model to judge.
std::optional<QString> PhoneBookWindow::AskName(const QString& question, const QString& current) {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, windowTitle(), question, QLineEdit::Normal, current, &ok)
            .trimmed();
    if (!ok) {
        return std::nullopt;
    }
    return name;
}

void PhoneBookWindow::NewGroup() {
    const auto name = AskName(QStringLiteral("新分组的名称："), {});
    if (name && Show(model_->CreateGroup(Utf8(*name)))) {
        // Show has refilled Group by now, so the new name can be looked up among the items' data.
        // A cancelled or refused name never gets here, and the selection is left alone.
        Group->setCurrentIndex(Group->findData(*name));
    }
}

void PhoneBookWindow::RenameGroup() {
    const QString from = Group->currentData().toString();
    // An entry with empty data stands for no particular group, so there is nothing to rename.
    if (from.isEmpty()) {
        ShowStatus("请先在“分组”中选择要重命名的分组。", true);
        return;
    }
    // The old name is preset in the input field, so a small correction needs no retyping.
    const auto to = AskName(QStringLiteral("分组“%1”的新名称：").arg(from), from);
    if (to && Show(model_->RenameGroup(Utf8(from), Utf8(*to)))) {
        Group->setCurrentIndex(Group->findData(*to));
    }
}

void PhoneBookWindow::RemoveGroup() {
    const int index = Group->currentIndex();
    const QString group = Group->currentData().toString();
    if (group.isEmpty()) {
        ShowStatus("请先在“分组”中选择要删除的分组。", true);
        return;
    }
    // Reads the groups afresh, since the combo box may show an older list. Entry 0 has no group
    // behind it, so valid indexes run from 1 to the number of groups: with three groups, 3 is
    // accepted, while 4 only refills the box and removes nothing.
    const auto groups = model_->Groups();
    if (!groups || index < 1 || static_cast<std::size_t>(index) > groups->size()) {
        LoadGroups();
        return;
    }
    // The combo box is one ahead of the list because of its entry 0: index 3 is element 2.
    if (AskYes(this, RemoveGroupQuestion((*groups)[static_cast<std::size_t>(index - 1)]))) {
        Show(model_->RemoveGroup(Utf8(group)));
    }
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
    // Only a preview: the book is not changed until the user has agreed to its text. The file name
    // goes along with the bytes.
    const ImportPreview preview = model_->PreviewImport(
        {bytes.constData(), static_cast<std::size_t>(bytes.size())}, file.toStdString());
    // The same text field serves both outcomes: here it says why nothing can be imported, below it
    // is the question to the user.
    if (!preview.canImport) {
        QMessageBox::warning(this, ApplicationTitle(), Text(preview.text));
        ShowStatus(preview.text, true);
        return false;
    }
    if (!AskYes(this, preview.text)) {
        ShowStatus("没有导入任何联系人。");
        return false;
    }
    // Imports the preview the user has just agreed to rather than reading the file again, so what
    // is stored matches what was shown.
    return Show(model_->Import(preview));
}

bool PhoneBookWindow::Export(const QString& file) {
    // Made before the target is opened, because opening truncates it: when the book cannot be
    // read, an existing file keeps its contents.
    const auto csv = model_->ExportCsv();
    if (!csv) {
        ShowStatus(csv.error(), true);
        return false;
    }
    QFile out(file);
    // A failed open ends the condition early, so nothing is written to an unopened file. A write
    // that takes fewer bytes than the CSV has, or returns -1, is reported as a failure too.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(csv->data(), static_cast<qint64>(csv->size())) !=
            static_cast<qint64>(csv->size())) {
        ShowStatus("无法写入文件“" + file.toStdString() + "”（" + out.errorString().toStdString() +
                       "）；请换一个位置保存。",
                   true);
        return false;
    }
    ShowStatus("已把通讯录导出到“" + file.toStdString() + "”。");
    return true;
}

}  // namespace app
