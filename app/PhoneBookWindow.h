#pragma once
// The 通讯录 window: the phone book's contacts in a table read a page at a
// time, a search box and a group filter; add, edit and remove contacts;
// create, rename and remove groups; import a CSV file (its bad rows shown,
// nothing imported before the user agrees) and export one.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "appcore/PhoneBookModel.h"
#include "journal/PhoneBook.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace app {

class ContactTable;

/// The dialog that edits one contact: 保存 hands the form to `save` and
/// closes only when that worked; otherwise it shows why and stays.
class ContactEditor : public QDialog {
    Q_OBJECT

  public:
    using Saver = std::function<Answer(const ContactForm& form)>;
    ContactEditor(const ContactForm& form, bool adding, Saver save, QWidget* parent);
    /// What the last save said.
    const std::string& Said() const { return said_; }

    QLineEdit* const Name;
    QLineEdit* const Number;
    QLineEdit* const Organisation;
    QLineEdit* const Note;
    QLineEdit* const Groups;
    QLabel* const Problem;
    QPushButton* const Save;

  public slots:
    void accept() override;

  private:
    Saver save_;
    std::string said_;
};

class PhoneBookWindow : public QDialog {
    Q_OBJECT

  public:
    /// Opens the book at `path`; when it cannot be used, the window says
    /// why, naming the file, and offers nothing that would change it.
    PhoneBookWindow(const std::filesystem::path& path, QWidget* parent);

    /// Reads `file` as CSV, asks whether to import what can be, and imports
    /// it in one step when the user agrees. True when something was imported.
    bool Import(const QString& file);
    /// Writes every contact to `file` as CSV.
    bool Export(const QString& file);

    QComboBox* const Group;
    QLineEdit* const Search;
    QTableView* const Table;
    QLabel* const Status;
    QPushButton* const AddButton;
    QPushButton* const EditButton;
    QPushButton* const RemoveButton;
    QPushButton* const NewGroupButton;
    QPushButton* const RenameGroupButton;
    QPushButton* const RemoveGroupButton;
    QPushButton* const ImportButton;
    QPushButton* const ExportButton;

    /// The table's model (null when the book could not be opened).
    ContactTable* Contacts() const { return table_; }

  private:
    void LoadGroups();
    void Requery();
    void ShowStatus(const std::string& text, bool problem = false);
    bool Report(const journal::Error& error);
    bool Show(const Answer& answer);
    std::optional<journal::Contact> Selected(const char* what);
    void AddContact();
    void EditContact();
    void RemoveContact();
    void NewGroup();
    void RenameGroup();
    void RemoveGroup();
    std::optional<QString> AskName(const QString& question, const QString& current);

    std::optional<journal::PhoneBook> book_;
    std::optional<PhoneBookModel> model_;
    ContactTable* table_ = nullptr;
};

}  // namespace app
