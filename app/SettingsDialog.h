#pragma once
// The settings dialog: the widgets over app::SettingsForm, which checks the
// values as the user types, keeps the password in the desktop keyring where
// there is one, and writes the file atomically and owner-only on OK.

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "appcore/SettingsForm.h"
#include "fax/ServiceSettings.h"
#include "keyring/KeyringSettings.h"
#include "keyring/PasswordStore.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

/// The dialog's caption.
QString SettingsDialogTitle();

class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    /// Builds the dialog for `file`, asking `store` once whether a keyring
    /// answers.
    SettingsDialog(std::filesystem::path file, const keyring::PasswordStore& store,
                   SettingsFormStart start, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    /// The field, the line under it (example or problem) and its label, in
    /// SettingsFields() order.
    QLineEdit* Edit(std::string_view key) const;
    QLabel* Note(std::string_view key) const;
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;
    QCheckBox* ShowPassword() const { return showPassword_; }
    /// Checked: the password goes to the keyring; hidden without one.
    QCheckBox* UseKeyring() const { return useKeyring_; }
    /// Where the password will be kept, said in words.
    QLabel* StoreNote() const { return storeNote_; }
    /// The problems with the file as a whole (and writing errors).
    QLabel* FileProblems() const { return fileProblems_; }
    /// Shown for a file that group or others may read.
    QPushButton* MakePrivateButton() const { return makePrivate_; }
    /// Shown when the namespace was changed in the running program.
    QLabel* RestartNote() const { return restartNote_; }

    /// True when every field passes its check.
    bool AllValid() const;
    /// The settings as entered; after OK, as written.
    fax::ServiceSettings Values() const;
    /// Where OK kept the password.
    keyring::PasswordPlace PasswordKeptIn() const { return form_.PasswordKeptIn(); }

    /// Keeps the password (keyring or file), then writes the file; on a
    /// failure the dialog says why and stays open.
    void accept() override;

  private:
    struct Row;
    /// Draws the form's notes, marks and OK's state.
    void Recheck();
    void ShowGeneralProblems();
    /// Grows the dialog until every wrapped message is shown whole.
    void FitContents();
    /// On a screen too small for the whole dialog, puts the fields in a
    /// scroll area so that the dialog and its buttons fit.
    void ScrollFieldsIfTooTall();
    void MakePrivate();

    SettingsForm form_;
    std::vector<Row*> rows_;
    QCheckBox* showPassword_ = nullptr;
    QCheckBox* useKeyring_ = nullptr;
    QLabel* storeNote_ = nullptr;
    QLabel* fileProblems_ = nullptr;
    QPushButton* makePrivate_ = nullptr;
    QLabel* restartNote_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QWidget* fields_ = nullptr;
};

/// The settings dialog for the running window: the settings file at
/// fax::DefaultSettingsPath(), the desktop's keyring, filled with `current`.
/// The settings saved with OK, or nothing on Cancel.
std::optional<fax::ServiceSettings> EditSettings(QWidget* parent,
                                                 const fax::ServiceSettings& current);

}  // namespace app
