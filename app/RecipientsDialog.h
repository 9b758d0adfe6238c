#pragma once
// The recipients dialog (发送给…): contacts or whole groups picked from the
// phone book, or numbers typed, each checked as it is typed; the count and
// the account's balance, read from the gateway as the dialog opens. Its
// send button is offered once every number is good and the balance has
// been read; when it could not be read, sending needs the user's word.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "appcore/PhoneBookModel.h"
#include "appcore/Recipients.h"
#include "fax/ServiceSettings.h"
#include "journal/PhoneBook.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace app {

class ContactTable;

class RecipientsDialog : public QDialog {
    Q_OBJECT

  public:
    /// For the document `document` (the path box's text); the balance is
    /// read with `settings`, at `balanceAt` when given.
    RecipientsDialog(const fax::ServiceSettings& settings, const QString& document, QWidget* parent,
                     std::optional<fax::Endpoint> balanceAt = std::nullopt);
    ~RecipientsDialog() override;

    /// The numbers to send to, once accepted.
    std::vector<std::string> Numbers() const { return model_.Numbers(); }

    QComboBox* const Group;
    QLineEdit* const Search;
    QTableView* const Contacts;
    QPushButton* const AddContacts;
    QPushButton* const AddGroup;
    QPushButton* const OpenBook;
    QPlainTextEdit* const Typed;
    QLabel* const Problems;
    QLabel* const Count;
    QLabel* const Balance;
    QPushButton* const SendButton;
    /// Why the phone book cannot be used, when it cannot.
    QLabel* const BookProblem;

  public slots:
    void accept() override;

  private:
    void Refresh();
    void LoadGroups();
    void Append(const std::vector<std::string>& numbers);
    void OpenPhoneBook();

    RecipientsModel model_;
    bool balanceRead_ = false;
    std::optional<journal::PhoneBook> book_;
    std::optional<PhoneBookModel> contacts_;
    ContactTable* table_ = nullptr;
    std::thread balanceReader_;
};

}  // namespace app
