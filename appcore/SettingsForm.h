#pragma once
// The settings dialog's model: the six fields with the loader's own checks
// as the user types, what the dialog says above and below them, the password
// kept in the system's vault where there is one, and the file written
// atomically and owner-only on OK. A view holds the widgets and forwards
// every edit here; it draws what this says.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/SettingsWords.h"
#include "fax/Secret.h"
#include "fax/ServiceSettings.h"
#include "keyring/KeyringSettings.h"
#include "keyring/PasswordStore.h"

namespace app {

/// How a view waits for a blocking vault call: it runs `call` and returns
/// once it has returned, keeping its windows painted meanwhile (and user
/// input out). RunDirectly just runs it.
using BlockingCall = std::function<void(const std::function<void()>& call)>;
void RunDirectly(const std::function<void()>& call);

/// The dialog's fixed words (UTF-8).
std::string SettingsTitleUtf8();   ///< the caption
std::string AdvancedTitleUtf8();   ///< the heading over MaxDocumentMiB
std::string ShowPasswordUtf8();    ///< the check box that shows the password
std::string UseKeyringUtf8();      ///< the check box that keeps it in the vault
std::string MakePrivateUtf8();     ///< the button that makes the file owner-only
std::string MakePrivateTipUtf8();  ///< its tool tip
std::string RestartNoteUtf8();     ///< shown when RestartNeeded()
std::string OkUtf8();
std::string CancelUtf8();

/// What the dialog opens with.
struct SettingsFormStart {
    /// The values to fill in (what could be read of an unusable file, or the
    /// running window's).
    fax::ServiceSettings values;
    /// Why the file could not be used, when it could not; the problems with a
    /// key are marked at their field, the others shown above the fields.
    std::optional<fax::SettingsError> error;
    /// Why the password could not be had from the vault, in the user's
    /// words (KeyringProblemUtf8); shown above the fields.
    std::string keyringProblem;
    /// Where the password is kept now; File also for a first run.
    keyring::PasswordPlace place = keyring::PasswordPlace::File;
    /// True for a first run: no settings file yet.
    bool firstRun = false;
    /// True when the contracts are registered with values.ServiceNamespace:
    /// changing it needs a restart.
    bool running = false;
};

/// The start for a program whose settings could not be loaded: the values
/// the file holds (and its own valid MaxDocumentMiB), the error, where the
/// password is, and whether it is a first run (no file).
SettingsFormStart StartFromError(const std::filesystem::path& file, fax::SettingsError error);

/// The start for the running window, filled with `current`.
SettingsFormStart StartFromRunning(const std::filesystem::path& file,
                                   const fax::ServiceSettings& current);

/// A line of the dialog and whether it tells of a problem (drawn as one).
struct FormNote {
    std::string text;  ///< UTF-8
    bool bad = false;
};

class SettingsForm {
  public:
    /// The model for `file`, asking `store` once (through `blocking`) whether
    /// a vault answers. `store` must outlive the form.
    SettingsForm(std::filesystem::path file, const keyring::PasswordStore& store,
                 SettingsFormStart start, BlockingCall blocking = RunDirectly);
    SettingsForm(const SettingsForm&) = delete;
    SettingsForm& operator=(const SettingsForm&) = delete;

    std::string Title() const;
    /// The line at the top: where the file is, and on a first run what to do.
    std::string Intro() const;
    /// The lines above the fields: the vault's problem, the file's problems
    /// that concern no field, or why saving or MakePrivate failed; empty for
    /// none. Always a problem.
    std::string GeneralProblems() const;
    /// True while the file exists and others may access it.
    bool OfferMakePrivate() const;
    /// True when a vault answered.
    bool KeyringAvailable() const noexcept { return keyringAvailable_; }
    /// Whether OK puts the password in the vault; never without one.
    bool UseKeyring() const noexcept { return useKeyring_; }
    void SetUseKeyring(bool use);

    /// The value the field opens with (a view of the form's own copy).
    std::string_view InitialValue(std::size_t row) const;
    /// The field's text as it is now; `typed` when the user typed it (then its
    /// problems are shown, also on a first run).
    void SetValue(std::size_t row, std::string_view text, bool typed);
    /// The line under the field: its problem once shown, else its hint. The
    /// loader's problem with a value stays until the value is changed.
    FormNote RowNote(std::size_t row) const;
    /// Whether the field itself is marked: its note is a problem, or the
    /// vault refused the password at the last Save and it was not changed since.
    bool RowMarked(std::size_t row) const;
    /// True when every field passes its check (OK may be pressed).
    bool AllValid() const;
    /// True for the running program when the namespace differs from the
    /// registered one.
    bool RestartNeeded() const;
    /// Where the password is kept or will be, or why the vault refused it.
    FormNote StoreNote() const;

    /// Makes the file owner-only; empty on success (the offer goes, and the
    /// problems about the file with it), else why not, also in GeneralProblems.
    std::string MakePrivate();
    /// Keeps the password (vault or file), then writes the file, and removes
    /// a vault entry the file no longer points at. False when something
    /// failed: GeneralProblems or StoreNote say why.
    bool Save();

    /// The settings as entered; after Save, as written.
    fax::ServiceSettings Values() const;
    /// Where Save kept the password.
    keyring::PasswordPlace PasswordKeptIn() const noexcept { return keptIn_; }

  private:
    struct Row {
        fax::Secret initial;
        fax::Secret value;
        /// The loader's problem with this key, shown until the value is changed.
        std::optional<fax::SettingsProblem> loaded;
        /// Problems are shown only once typed in or filled from a file, so a
        /// first run does not open as a page of errors.
        bool shown = false;
    };
    std::optional<fax::SettingsProblem> ProblemOf(std::size_t row) const;
    bool PasswordInFile() const noexcept { return !useKeyring_; }

    std::filesystem::path file_;
    const keyring::PasswordStore& store_;
    SettingsFormStart start_;
    BlockingCall blocking_;
    bool keyringAvailable_ = false;
    bool useKeyring_ = false;
    bool offerPrivate_ = false;
    std::string general_;
    std::string storeProblem_;  // the vault's refusal at the last Save
    bool passwordMarked_ = false;
    keyring::PasswordPlace keptIn_ = keyring::PasswordPlace::File;
    std::vector<Row> rows_;  ///< one per field, in SettingsFields() order
};

}  // namespace app
