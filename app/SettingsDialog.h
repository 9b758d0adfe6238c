#pragma once
// The settings dialog: the five settings with the loader's own checks as the
// user types, the password kept in the desktop keyring where there is one,
// and the file written atomically and owner-only on OK.

#include <QDialog>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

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

/// One row of the dialog: the key, its label and an example.
struct SettingsField {
    std::string_view key;
    const char* label;    ///< UTF-8
    const char* example;  ///< UTF-8; empty for the password
};
inline constexpr std::size_t kSettingsFieldCount = 6;
/// The rows in the order they are shown and written; the last,
/// MaxDocumentMiB, is optional and sits in the advanced part.
const std::array<SettingsField, kSettingsFieldCount>& SettingsFields();

/// What the dialog opens with.
struct SettingsDialogStart {
    /// The values to fill in (what could be read of an unusable file, or the
    /// running window's).
    fax::ServiceSettings values;
    /// Why the file could not be used, when it could not; the problems with a
    /// key are marked at their field, the others shown above the fields.
    std::optional<fax::SettingsError> error;
    /// Why the password could not be had from the keyring, in the user's
    /// words (KeyringProblemUtf8); shown above the fields.
    std::string keyringProblem;
    /// Where the password is kept now; File also for a first run.
    keyring::PasswordPlace place = keyring::PasswordPlace::File;
    /// True for a first run: no settings file yet.
    bool firstRun = false;
    /// True when opened from the running window, whose contracts are
    /// registered with this namespace: changing it needs a restart.
    bool running = false;
};

/// The start for a program whose settings could not be loaded: the values
/// the file holds, the error, and whether it is a first run (no file).
SettingsDialogStart StartFromError(const std::filesystem::path& file, fax::SettingsError error);

class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    /// Builds the dialog for `file`, asking `store` once whether a keyring
    /// answers.
    SettingsDialog(std::filesystem::path file, const keyring::PasswordStore& store,
                   SettingsDialogStart start, QWidget* parent = nullptr);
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
    keyring::PasswordPlace PasswordKeptIn() const { return keptIn_; }

    /// Keeps the password (keyring or file), then writes the file; on a
    /// failure the dialog says why and stays open.
    void accept() override;

  private:
    struct Row;
    void Recheck();
    void MarkRow(Row& row, const std::optional<fax::SettingsProblem>& problem);
    /// Grows the dialog until every wrapped message is shown whole.
    void FitContents();
    /// On a screen too small for the whole dialog, puts the fields in a
    /// scroll area so that the dialog and its buttons fit.
    void ScrollFieldsIfTooTall();
    void UpdateStoreNote();
    void MakePrivate();
    bool Save();

    std::filesystem::path file_;
    const keyring::PasswordStore& store_;
    SettingsDialogStart start_;
    bool keyringAvailable_ = false;
    keyring::PasswordPlace keptIn_ = keyring::PasswordPlace::File;
    std::array<Row*, kSettingsFieldCount> rows_{};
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
