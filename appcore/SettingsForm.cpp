#include "appcore/SettingsForm.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "appcore/SettingsFile.h"
#include "appcore/WindowText.h"
#include "fax/Paths.h"
#include "fax/RegularFile.h"

namespace app {
namespace {

fax::SettingsProblem Missing(std::string_view key) {
    return {std::string(key),
            std::string(key) + " is missing",
            {},
            std::nullopt,
            fax::SettingsProblemKind::Missing};
}

// The loader's check of one value, and its words when the value is empty.
fax::SettingsCheck CheckValue(std::string_view key, std::string_view value, bool passwordInFile) {
    const fax::SettingsField* field = fax::FindSettingsField(key);
    if (field != nullptr && field->optional) {
        return value.empty() || field->check == nullptr ? fax::SettingsCheck()
                                                        : field->check(value);
    }
    if (value.empty()) {
        return fax::Unexpected(Missing(key));
    }
    if (field != nullptr && field->check != nullptr) {
        return field->check(value);
    }
    if (!passwordInFile) {
        return {};
    }
    fax::SettingsCheck checked = CheckPasswordForFile(value);
    if (!checked) {
        checked.error().kind = fax::SettingsProblemKind::BadValue;
    }
    return checked;
}

bool OthersMayAccess(const std::filesystem::path& file) {
    const auto opened = fax::RegularFile::Open(fax::Utf8Of(file));
    return opened && opened->OpenToOthers();
}

}  // namespace

void RunDirectly(const std::function<void()>& call) {
    call();
}

std::string SettingsTitleUtf8() {
    return "传真设置";
}
std::string AdvancedTitleUtf8() {
    return "高级";
}
std::string ShowPasswordUtf8() {
    return "显示密码";
}
std::string UseKeyringUtf8() {
    return "将密码保存在" + VaultNameUtf8() + "中";
}
std::string MakePrivateUtf8() {
    return "设为私有";
}
std::string MakePrivateTipUtf8() {
    return "只允许本人读写设置文件（权限 0600）";
}
std::string RestartNoteUtf8() {
    return "更改服务命名空间需要重新启动程序才能生效。";
}
std::string OkUtf8() {
    return "确定";
}
std::string CancelUtf8() {
    return "取消";
}

SettingsFormStart StartFromError(const std::filesystem::path& file, fax::SettingsError error) {
    SettingsFormStart start;
    std::error_code missing;
    start.firstRun = !std::filesystem::exists(file, missing);
    if (!start.firstRun) {
        // With the file's own valid limit, in force even when other values
        // keep the file from loading.
        start.values = ReadSettingsValues(file);
        // The values just read say it; no second read of the file.
        start.place = start.values.AccountPassword.empty() ? keyring::PasswordPlace::Keyring
                                                           : keyring::PasswordPlace::File;
        start.error = std::move(error);
    }
    return start;
}

SettingsFormStart StartFromRunning(const std::filesystem::path& file,
                                   const fax::ServiceSettings& current) {
    SettingsFormStart start;
    start.values = current;
    start.place =
        FileHoldsPassword(file) ? keyring::PasswordPlace::File : keyring::PasswordPlace::Keyring;
    start.running = true;
    return start;
}

SettingsForm::SettingsForm(std::filesystem::path file, const keyring::PasswordStore& store,
                           SettingsFormStart start, BlockingCall blocking)
    : file_(std::move(file)),
      store_(store),
      start_(std::move(start)),
      blocking_(std::move(blocking)),
      keptIn_(start_.place) {
    blocking_([this] { keyringAvailable_ = store_.Available(); });
    // A new setup goes to the vault; an existing file keeps its password
    // where it is until the user chooses to move it.
    useKeyring_ =
        keyringAvailable_ && (start_.firstRun || start_.place == keyring::PasswordPlace::Keyring);
    offerPrivate_ = !start_.firstRun && OthersMayAccess(file_);

    // Above the fields: why the vault gave no password, then the problems
    // that concern no field (the file itself, unknown keys, broken lines).
    std::string general = start_.keyringProblem;
    if (start_.error) {
        for (const fax::SettingsProblem& problem : start_.error->Problems()) {
            if (SettingsRow(problem.key) == SettingsFields().size() ||
                start_.error->AboutTheFile()) {
                general += general.empty() ? "" : "\n";
                general += SettingsProblemUtf8(problem);
            }
        }
    }
    general_ = std::move(general);

    // The rows follow the core's fields one for one (a test holds them so).
    rows_.resize(SettingsFields().size());
    std::vector<fax::Secret> initial(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const fax::SettingsField& field = fax::SettingsFields()[i];
        initial[i] = field.value(start_.values);
        // An optional value the loader refused is shown as found, to be put
        // right (the values hold only valid ones).
        if (const fax::SettingsProblem* bad =
                start_.error ? start_.error->ProblemWith(field.key) : nullptr;
            field.optional && bad != nullptr && bad->given) {
            initial[i] = fax::Secret(*bad->given);
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        row.initial = initial[i];
        row.value = initial[i];
        if (start_.error) {
            if (const fax::SettingsProblem* problem =
                    start_.error->ProblemWith(SettingsFields()[i].key)) {
                row.loaded = *problem;
            }
        }
        row.shown = !start_.firstRun;
    }
}

std::string SettingsForm::Title() const {
    return SettingsTitleUtf8();
}

std::string SettingsForm::Intro() const {
    const std::string path = fax::Utf8Of(file_);
    return start_.firstRun ? "首次运行：请填写传真服务的账号设置。按“确定”后保存到：\n" + path
                           : "设置文件：" + path;
}

std::string SettingsForm::GeneralProblems() const {
    return general_;
}

bool SettingsForm::OfferMakePrivate() const {
    return offerPrivate_;
}

void SettingsForm::SetUseKeyring(bool use) {
    useKeyring_ = use && keyringAvailable_;
    storeProblem_.clear();
    passwordMarked_ = false;
}

std::string_view SettingsForm::InitialValue(std::size_t row) const {
    return rows_.at(row).initial.Reveal();
}

void SettingsForm::SetValue(std::size_t row, std::string_view text, bool typed) {
    Row& changed = rows_.at(row);
    changed.value = fax::Secret(text);
    changed.shown = changed.shown || typed;
    passwordMarked_ = false;
}

std::optional<fax::SettingsProblem> SettingsForm::ProblemOf(std::size_t row) const {
    const Row& r = rows_.at(row);
    if (r.loaded && r.value == r.initial) {
        return r.loaded;  // what the loader said, until the value changes
    }
    fax::SettingsCheck checked =
        CheckValue(SettingsFields()[row].key, r.value.Reveal(), PasswordInFile());
    if (!checked) {
        return std::move(checked).error();
    }
    return std::nullopt;
}

FormNote SettingsForm::RowNote(std::size_t row) const {
    const std::optional<fax::SettingsProblem> problem = ProblemOf(row);
    if (problem && rows_.at(row).shown) {
        return {SettingsProblemUtf8(*problem), true};
    }
    return {std::string(SettingsFields()[row].hint), false};
}

bool SettingsForm::RowMarked(std::size_t row) const {
    return RowNote(row).bad || (row == kPasswordRow && passwordMarked_);
}

bool SettingsForm::AllValid() const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!CheckValue(SettingsFields()[i].key, rows_[i].value.Reveal(), PasswordInFile())) {
            return false;
        }
    }
    return true;
}

bool SettingsForm::RestartNeeded() const {
    return start_.running && rows_[kNamespaceRow].value.Reveal() != start_.values.ServiceNamespace;
}

FormNote SettingsForm::StoreNote() const {
    if (!storeProblem_.empty()) {
        return {storeProblem_, true};
    }
    // Said for the state it describes: where the password is now, or where
    // OK will put it.
    const bool inFileNow = !start_.firstRun && start_.place == keyring::PasswordPlace::File;
    const bool inKeyringNow = !start_.firstRun && start_.place == keyring::PasswordPlace::Keyring;
    if (!keyringAvailable_) {
        return {inFileNow ? "未找到桌面密钥环（Secret Service）；密码保存在设置文件中，"
                            "该文件只有您本人可以读写。"
                          : "未找到桌面密钥环（Secret Service），按“确定”后密码将保存"
                            "在设置文件中，该文件只有您本人可以读写。",
                false};
    }
    if (useKeyring_) {
        return {(inKeyringNow ? "密码保存在" : "按“确定”后，密码将保存在") + VaultNameUtf8() +
                    "中，设置文件中不含密码。",
                false};
    }
    if (inFileNow) {
        return {"密码保存在设置文件中（只有您本人可以读写）。勾选上面一项即可将其移入" +
                    VaultNameUtf8() + "。",
                false};
    }
    return {"按“确定”后，密码将保存在设置文件中，该文件只有您本人可以读写。", false};
}

std::string SettingsForm::MakePrivate() {
    try {
        MakeFilePrivate(file_);
    } catch (const std::exception& error) {
        general_ = std::string("无法更改设置文件的权限：") + error.what();
        return general_;
    }
    offerPrivate_ = false;
    if (start_.error && start_.error->AboutTheFile()) {
        general_.clear();
    }
    return {};
}

fax::ServiceSettings SettingsForm::Values() const {
    fax::ServiceSettings values;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const fax::SettingsField& field = fax::SettingsFields()[i];
        const fax::Secret& value = rows_[i].value;
        // An optional field left empty or wrong keeps its default.
        if (!field.optional ||
            (!value.empty() && (field.check == nullptr || field.check(value.Reveal())))) {
            field.assign(values, value);
        }
    }
    return values;
}

bool SettingsForm::Save() {
    const fax::ServiceSettings values = Values();
    const bool toKeyring = keyringAvailable_ && useKeyring_;
    if (toKeyring) {
        keyring::Answer answer;
        blocking_([&] {
            answer = store_.Write(values.AccountSerial.Reveal(), values.ServiceHost,
                                  values.AccountPassword);
        });
        if (!answer) {
            rows_[kPasswordRow].shown = true;
            // Said below the fields, so none of them moves.
            storeProblem_ = KeyringProblemUtf8(answer);
            passwordMarked_ = true;
            return false;
        }
    }
    try {
        // The file as it is now, so what the dialog does not show is kept.
        const std::optional<fax::Secret> existing = ReadSettingsText(file_);
        // An optional key is written only when changed here, so a file's own
        // line (and its comments) stay as they are otherwise.
        OptionalValues changed;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (fax::SettingsFields()[i].optional && rows_[i].value != rows_[i].initial) {
                changed.emplace_back(fax::SettingsFields()[i].key, rows_[i].value.Reveal());
            }
        }
        WriteFileAtomically(
            file_,
            SettingsIni(values, !toKeyring, existing ? existing->Reveal() : "", changed).Reveal());
    } catch (const std::exception& error) {
        general_ = std::string("无法保存设置：") + error.what();
        return false;
    }
    // An entry the file no longer points at is removed, so the vault holds
    // no forgotten copy: the password moved to the file, or the account
    // (serial or host) changed. Best effort: the new settings are saved.
    if (start_.place == keyring::PasswordPlace::Keyring && keyringAvailable_ &&
        !start_.values.AccountSerial.empty()) {
        const bool sameEntry = start_.values.AccountSerial == values.AccountSerial &&
                               start_.values.ServiceHost == values.ServiceHost;
        if (!toKeyring || !sameEntry) {
            blocking_([this] {
                store_.Remove(start_.values.AccountSerial.Reveal(), start_.values.ServiceHost);
            });
        }
    }
    keptIn_ = toKeyring ? keyring::PasswordPlace::Keyring : keyring::PasswordPlace::File;
    return true;
}

}  // namespace app
