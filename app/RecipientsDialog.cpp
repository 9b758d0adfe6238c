/*
 * Collects the fax numbers for one document, typed or taken from the phone book, and lets the user
 * send once they are in order. Both sources end up in the Typed field: picked contacts and groups
 * are appended there as text, and each change of that text runs Refresh, which has the model judge
 * it and updates the labels and 发送. A worker thread reads the balance meanwhile and hands it over
 * through the event loop, so model_ and the widgets are touched only on the dialog's own thread.
 */
#include "app/RecipientsDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppTitle.h"
#include "app/ContactTable.h"
#include "app/PhoneBookWindow.h"
#include "fax/Paths.h"

namespace app {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

RecipientsDialog::RecipientsDialog(const fax::ServiceSettings& settings, const QString& document,
                                   QWidget* parent, std::optional<fax::Endpoint> balanceAt)
    : QDialog(parent),
      Group(new QComboBox(this)),
      Search(new QLineEdit(this)),
      Contacts(new QTableView(this)),
      AddContacts(new QPushButton(QStringLiteral("加入所选联系人"), this)),
      AddGroup(new QPushButton(QStringLiteral("加入整个分组"), this)),
      OpenBook(new QPushButton(QStringLiteral("打开通讯录…"), this)),
      Typed(new QPlainTextEdit(this)),
      Problems(new QLabel(this)),
      Count(new QLabel(this)),
      Balance(new QLabel(this)),
      SendButton(new QPushButton(QStringLiteral("发送"), this)),
      BookProblem(new QLabel(this)) {
    setObjectName(QStringLiteral("Recipients"));
    setWindowTitle(QStringLiteral("发送给多个号码"));
    resize(860, 520);

    auto* documentLabel = new QLabel(
        document.isEmpty() ? QStringLiteral("还没有选择文件：请先在主窗口选择要发送的文件。")
                           : QStringLiteral("要发送的文件：%1").arg(document),
        this);
    documentLabel->setWordWrap(true);

    // The phone book side.
    Search->setPlaceholderText(QStringLiteral("输入姓名、号码或单位搜索"));
    Search->setClearButtonEnabled(true);
    // Several contacts can be picked at once; 加入所选联系人 goes through all the selected rows.
    Contacts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BookProblem->setWordWrap(true);
    BookProblem->setStyleSheet(QStringLiteral("color: #b00020"));
    BookProblem->hide();
    auto* bookBox = new QGroupBox(QStringLiteral("从通讯录选择：选中联系人或分组后加入右边"), this);
    auto* bookLayout = new QGridLayout(bookBox);
    bookLayout->addWidget(new QLabel(QStringLiteral("分组："), bookBox), 0, 0);
    bookLayout->addWidget(Group, 0, 1);
    bookLayout->addWidget(Search, 0, 2);
    bookLayout->addWidget(BookProblem, 1, 0, 1, 3);
    bookLayout->addWidget(Contacts, 2, 0, 1, 3);
    auto* bookButtons = new QHBoxLayout;
    bookButtons->addWidget(AddContacts);
    bookButtons->addWidget(AddGroup);
    bookButtons->addStretch();
    bookButtons->addWidget(OpenBook);
    bookLayout->addLayout(bookButtons, 3, 0, 1, 3);
    bookLayout->setColumnStretch(2, 1);

    // The numbers side.
    Typed->setTabChangesFocus(true);  // Tab goes on to 发送, as in a form
    Typed->setPlaceholderText(QStringLiteral("每行填写一个传真号码，也可以用逗号分隔"));
    Problems->setWordWrap(true);
    Problems->setStyleSheet(QStringLiteral("color: #b00020"));
    auto* numbersBox = new QGroupBox(QStringLiteral("发往这些号码："), this);
    auto* numbersLayout = new QVBoxLayout(numbersBox);
    numbersLayout->addWidget(Typed, 1);
    numbersLayout->addWidget(Problems);
    numbersLayout->addWidget(Count);
    numbersLayout->addWidget(Balance);

    auto* sides = new QHBoxLayout;
    sides->addWidget(bookBox, 3);
    sides->addWidget(numbersBox, 2);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    SendButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SendButton);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(documentLabel);
    layout->addLayout(sides, 1);
    layout->addLayout(buttons);

    // The book is optional here. With it, groups and rows are loaded once by hand, as the filter
    // signals are connected only further down.
    auto opened = journal::PhoneBook::Open(fax::DefaultPhoneBookPath());
    if (opened) {
        book_.emplace(std::move(*opened));
        contacts_.emplace(*book_);
        table_ = new ContactTable(*contacts_, this);
        ShowContacts(*Contacts, table_);
        LoadGroups();
        table_->Reload();
    } else {
        BookProblem->setText(Text(PhoneBookUnavailableText(opened.error())));
        BookProblem->show();
        // Only the picking side is switched off: numbers can still be typed and sent, and 打开通讯录
        // stays available.
        for (QWidget* part : {static_cast<QWidget*>(Group), static_cast<QWidget*>(Search),
                              static_cast<QWidget*>(Contacts), static_cast<QWidget*>(AddContacts),
                              static_cast<QWidget*>(AddGroup)}) {
            part->setEnabled(false);
        }
    }

    connect(Typed, &QPlainTextEdit::textChanged, this, &RecipientsDialog::Refresh);
    connect(Search, &QLineEdit::textChanged, this, [this] {
        if (table_ != nullptr) {
            table_->SetQuery(Search->text().toStdString(),
                             Group->currentData().toString().toStdString());
        }
    });
    connect(Group, &QComboBox::currentIndexChanged, this, [this] {
        if (table_ != nullptr) {
            table_->SetQuery(Search->text().toStdString(),
                             Group->currentData().toString().toStdString());
        }
    });
    connect(AddContacts, &QPushButton::clicked, this, [this] {
        std::vector<std::string> numbers;
        for (const QModelIndex& row : Contacts->selectionModel()->selectedRows()) {
            // Rows the table has no contact for are skipped. table_ is set here, because the
            // button is disabled when the book did not open.
            if (const auto contact = table_->ContactAt(row.row())) {
                numbers.push_back(contact->number);
            }
        }
        Append(numbers);
    });
    connect(AddGroup, &QPushButton::clicked, this, [this] {
        const std::string group = Group->currentData().toString().toStdString();
        // No particular group is chosen, so nothing is added; the whole book is never taken by
        // this button.
        if (group.empty()) {
            return;
        }
        if (const auto numbers = GroupNumbers(*book_, group)) {
            Append(*numbers);
        }
    });
    connect(OpenBook, &QPushButton::clicked, this, &RecipientsDialog::OpenPhoneBook);
    connect(SendButton, &QPushButton::clicked, this, &RecipientsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &RecipientsDialog::reject);

    // The balance comes from the gateway; the dialog stays usable meanwhile.
    balanceReader_ = std::thread([this, settings, balanceAt] {
        BalanceRead read = ReadBalance(settings, balanceAt);
        // Queued to the dialog's thread, since widgets must not be touched from the worker. A call
        // still waiting when the dialog is destroyed is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, read = std::move(read)]() mutable {
                model_.SetBalance(std::move(read));
                // Set whatever the read returned, so a failed read does not by itself keep 发送
                // disabled; from then on model_.Ready decides.
                balanceRead_ = true;
                Refresh();
            },
            Qt::QueuedConnection);
    });
    // Shows the state before the balance is in, with 发送 disabled.
    Refresh();
    Typed->setFocus();
}

// The constructor always starts the thread, so it can be joined without a check; destroying it
// unjoined would end the program. Destruction therefore waits until ReadBalance has returned.
RecipientsDialog::~RecipientsDialog() {
    balanceReader_.join();
}

void RecipientsDialog::LoadGroups() {
    (void)FillGroups(*Group, *contacts_);  // without groups, contacts can still be picked
}

void RecipientsDialog::Append(const std::vector<std::string>& numbers) {
    QString text = Typed->toPlainText();
    for (const std::string& number : numbers) {
        // Puts each number on a line of its own without leaving blank lines: "123" with 456 and
        // 789 added becomes "123", "456", "789" on three lines, and a text already ending in a
        // line break gets no second one.
        if (!text.isEmpty() && !text.endsWith(u'\n')) {
            text += u'\n';
        }
        text += Text(number);
    }
    // Replacing the text emits textChanged, which runs Refresh, so the added numbers are checked
    // just like typed ones.
    Typed->setPlainText(text);
}

// The one place where model and widgets are brought into line. The typed text goes in first,
// because the problems, the count, the balance text and Ready are all read from the model
// afterwards.
void RecipientsDialog::Refresh() {
    model_.SetTyped(Typed->toPlainText().toStdString());
    QString problems;
    for (const std::string& problem : model_.Problems()) {
        problems += (problems.isEmpty() ? QString() : QStringLiteral("\n")) + Text(problem);
    }
    Problems->setText(problems);
    Problems->setVisible(!problems.isEmpty());
    Count->setText(Text(model_.CountText()));
    Balance->setText(Text(model_.BalanceText()));
    // Both are needed: even faultless numbers wait until the balance read has ended.
    SendButton->setEnabled(balanceRead_ && model_.Ready());
}

void RecipientsDialog::OpenPhoneBook() {
    PhoneBookWindow window(fax::DefaultPhoneBookPath(), this);
    window.exec();
    // The other window works on a book it opened itself, so its changes have to be read in here.
    // Reload is called explicitly because a group selection that stays the same emits no signal to
    // start a query.
    if (table_ != nullptr) {
        LoadGroups();
        table_->Reload();
    }
}

void RecipientsDialog::accept() {
    // Checks the current text again and uses the button's state as the verdict, so accept holds to
    // the same conditions however it was called.
    Refresh();
    if (!SendButton->isEnabled()) {
        return;
    }
    // The model asks only when it has a reason to. Anything but Yes returns to the open dialog
    // with the numbers kept, and No is the default.
    if (const std::optional<std::string> question = model_.SendAnywayQuestion()) {
        if (QMessageBox::question(this, ApplicationTitle(), Text(*question),
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
    }
    QDialog::accept();
}

}  // namespace app
