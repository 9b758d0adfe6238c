#include "app/SettingsDialog.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/KeyringCalls.h"
#include "appcore/SettingsFile.h"
#include "appcore/WindowText.h"

namespace app {

namespace {

constexpr std::array<SettingsField, kSettingsFieldCount> kFields = {{
    {"AccountSerial", "账号序列号", "ABC-DEF-123-12345"},
    {"AccountPassword", "密码", ""},
    {"ServiceHost", "服务主机", "gateway.example.com"},
    {"ServiceNamespace", "服务命名空间", "http://tempuri.org/"},
    {"FaxDestination", "目标传真号码", "01012345678"},
    {"MaxDocumentMiB", "最大文件大小（MiB）", "256"},
}};

// Every note keeps room for this many lines, so the fields below never
// move as messages come and go.
constexpr int kNoteLines = 2;

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Bytes(const QString& text) {
    return text.toUtf8().toStdString();
}

fax::SettingsProblem Missing(std::string_view key) {
    return {std::string(key),
            std::string(key) + " is missing",
            {},
            std::nullopt,
            fax::SettingsProblemKind::Missing};
}

// The loader's check of one value, and its words when the value is empty.
fax::SettingsCheck CheckValue(std::string_view key, std::string_view value, bool passwordInFile) {
    if (key == "MaxDocumentMiB") {
        return value.empty() ? fax::SettingsCheck() : fax::CheckMaxDocumentMiB(value);
    }
    if (value.empty()) {
        return fax::Unexpected(Missing(key));
    }
    if (key == "AccountSerial") {
        return fax::CheckAccountSerial(value);
    }
    if (key == "ServiceHost") {
        return fax::CheckServiceHost(value);
    }
    if (key == "ServiceNamespace") {
        return fax::CheckServiceNamespace(value);
    }
    if (key == "FaxDestination") {
        return fax::CheckFaxDestination(value);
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

// The file's own valid MaxDocumentMiB, so the dialog shows the limit in
// force even when other values keep the file from loading.
std::uint64_t LimitInFile(const std::filesystem::path& file) {
    const std::optional<fax::Secret> text = ReadSettingsText(file);
    std::string_view rest = text ? text->Reveal() : std::string_view();
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const auto trim = [](std::string_view t) {
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
                t.remove_prefix(1);
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
                t.remove_suffix(1);
            return t;
        };
        line = trim(line);
        const std::size_t separator = line.find_first_of("=:");
        if (separator == std::string_view::npos ||
            trim(line.substr(0, separator)) != "MaxDocumentMiB") {
            continue;
        }
        const std::string value(trim(line.substr(separator + 1)));
        if (fax::CheckMaxDocumentMiB(value)) {
            return std::stoull(value) * 1024 * 1024;
        }
    }
    return fax::kDefaultMaxDocumentBytes;
}

QString Words(const fax::SettingsProblem& problem) {
    return Utf8(SettingsProblemUtf8(problem));
}

constexpr std::uint64_t kMiB = 1024 * 1024;

bool GroupOrOthersMayAccess(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

bool Available(const keyring::PasswordStore& store) {
    bool available = false;
    WhilePainting([&] { available = store.Available(); });
    return available;
}

const QString kProblemStyle = QStringLiteral("color: #b00020;");
const QString kHintStyle = QStringLiteral("color: palette(mid);");
const QString kBadEditStyle = QStringLiteral("QLineEdit { border: 1px solid #b00020; }");

}  // namespace

struct SettingsDialog::Row {
    std::string_view key;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* note = nullptr;
    QString hint;
    QString initial;
    /// The loader's problem with this key, shown until the value is changed.
    std::optional<fax::SettingsProblem> loaded;
    /// Marked only once typed in or filled from a file, so a first run does
    /// not open as a page of errors.
    bool shown = false;
};

QString SettingsDialogTitle() {
    return QStringLiteral("传真设置");
}

const std::array<SettingsField, kSettingsFieldCount>& SettingsFields() {
    return kFields;
}

SettingsDialogStart StartFromError(const std::filesystem::path& file, fax::SettingsError error) {
    SettingsDialogStart start;
    std::error_code missing;
    start.firstRun = !std::filesystem::exists(file, missing);
    if (!start.firstRun) {
        start.values = ReadSettingsValues(file);
        start.values.MaxDocumentBytes = LimitInFile(file);
        start.place = FileHoldsPassword(file) ? keyring::PasswordPlace::File
                                              : keyring::PasswordPlace::Keyring;
        start.error = std::move(error);
    }
    return start;
}

SettingsDialog::SettingsDialog(std::filesystem::path file, const keyring::PasswordStore& store,
                               SettingsDialogStart start, QWidget* parent)
    : QDialog(parent),
      file_(std::move(file)),
      store_(store),
      start_(std::move(start)),
      keyringAvailable_(Available(store_)),
      keptIn_(start_.place) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(SettingsDialogTitle());
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    const QString path = QString::fromStdString(file_.string());
    auto* intro = new QLabel(
        start_.firstRun
            ? QStringLiteral("首次运行：请填写传真服务的账号设置。按“确定”后保存到：\n%1").arg(path)
            : QStringLiteral("设置文件：%1").arg(path),
        this);
    intro->setObjectName(QStringLiteral("Intro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    fileProblems_ = new QLabel(this);
    fileProblems_->setObjectName(QStringLiteral("FileProblems"));
    fileProblems_->setTextFormat(Qt::PlainText);
    fileProblems_->setWordWrap(true);
    fileProblems_->setStyleSheet(kProblemStyle);
    layout->addWidget(fileProblems_);
    makePrivate_ = new QPushButton(QStringLiteral("设为私有"), this);
    makePrivate_->setObjectName(QStringLiteral("MakePrivate"));
    makePrivate_->setAutoDefault(false);
    makePrivate_->setToolTip(QStringLiteral("只允许本人读写设置文件（权限 0600）"));
    auto* privateRow = new QHBoxLayout;
    privateRow->addWidget(makePrivate_);
    privateRow->addStretch();
    layout->addLayout(privateRow);

    // The problems that concern no field: the file itself, unknown keys,
    // broken lines. Those of a field are marked there.
    QStringList general;
    if (start_.error) {
        for (const fax::SettingsProblem& problem : start_.error->Problems()) {
            bool ofField = false;
            for (const SettingsField& field : kFields) {
                ofField = ofField || field.key == problem.key;
            }
            if (!ofField || start_.error->AboutTheFile()) {
                general << Words(problem);
            }
        }
    }
    // Why the keyring gave no password: above the fields, from the start.
    if (!start_.keyringProblem.empty()) {
        general.prepend(Utf8(start_.keyringProblem));
    }
    fileProblems_->setText(general.join(QLatin1Char('\n')));
    fileProblems_->setVisible(!general.isEmpty());
    makePrivate_->setVisible(!start_.firstRun && GroupOrOthersMayAccess(file_));
    connect(makePrivate_, &QPushButton::clicked, this, &SettingsDialog::MakePrivate);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    const std::uint64_t limit = start_.values.MaxDocumentBytes;
    const std::array<QString, kSettingsFieldCount> values = {
        Utf8(start_.values.AccountSerial.Reveal()),
        Utf8(start_.values.AccountPassword.Reveal()),
        Utf8(start_.values.ServiceHost),
        Utf8(start_.values.ServiceNamespace),
        Utf8(start_.values.FaxDestination),
        limit == fax::kDefaultMaxDocumentBytes || limit % kMiB != 0
            ? QString()
            : QString::number(limit / kMiB)};
    // A limit the loader refused is shown as found, to be put right.
    const fax::SettingsProblem* badLimit =
        start_.error ? start_.error->ProblemWith("MaxDocumentMiB") : nullptr;
    QString limitShown = values[5];
    if (badLimit != nullptr && badLimit->given) {
        limitShown = Utf8(*badLimit->given);
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const SettingsField& field = kFields[i];
        auto* row = new Row;
        rows_[i] = row;
        row->key = field.key;
        const QString& value = field.key == "MaxDocumentMiB" ? limitShown : values[i];
        row->edit = new QLineEdit(value, this);
        row->edit->setObjectName(Utf8(field.key));
        row->label = new QLabel(QString::fromUtf8(field.label) + QStringLiteral("："), this);
        row->label->setBuddy(row->edit);
        row->hint = *field.example != '\0'
                        ? QStringLiteral("例如：%1").arg(QString::fromUtf8(field.example))
                        : QString();
        row->edit->setPlaceholderText(QString::fromUtf8(field.example));
        // A marked field's border comes from a style sheet, which would give
        // it another height: the rows below would move.
        row->edit->setFixedHeight(row->edit->sizeHint().height());
        row->note = new QLabel(row->hint, this);
        row->note->setObjectName(Utf8(field.key) + QStringLiteral("Note"));
        row->note->setTextFormat(Qt::PlainText);
        row->note->setWordWrap(true);
        row->note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->note->setFixedHeight(kNoteLines * row->note->fontMetrics().lineSpacing() + 2);
        row->initial = value;
        if (start_.error) {
            if (const fax::SettingsProblem* problem = start_.error->ProblemWith(field.key)) {
                row->loaded = *problem;
            }
        }
        if (field.key == "MaxDocumentMiB") {
            row->hint = QStringLiteral("留空即为 256 MiB；超过此大小的文件不会发送。");
        }
        row->shown = !start_.firstRun;
        // The optional limit sits under its own heading, in the same columns.
        const bool isAdvanced = field.key == "MaxDocumentMiB";
        const int line = static_cast<int>(i) * 2 + (isAdvanced ? 1 : 0);
        if (isAdvanced) {
            auto* advancedTitle = new QLabel(QStringLiteral("高级"), this);
            advancedTitle->setObjectName(QStringLiteral("AdvancedTitle"));
            QFont bold = advancedTitle->font();
            bold.setBold(true);
            advancedTitle->setFont(bold);
            grid->addWidget(advancedTitle, line - 1, 0, 1, 3);
        }
        grid->addWidget(row->label, line, 0);
        grid->addWidget(row->edit, line, 1);
        grid->addWidget(row->note, line + 1, 1, 1, 2);
        connect(row->edit, &QLineEdit::textEdited, this, [this, row] {
            row->shown = true;
            Recheck();
        });
        connect(row->edit, &QLineEdit::textChanged, this, &SettingsDialog::Recheck);
    }
    QLineEdit* password = Edit("AccountPassword");
    password->setEchoMode(QLineEdit::Password);
    showPassword_ = new QCheckBox(QStringLiteral("显示密码"), this);
    showPassword_->setObjectName(QStringLiteral("ShowPassword"));
    grid->addWidget(showPassword_, 2, 2);
    connect(showPassword_, &QCheckBox::toggled, this, [password](bool show) {
        password->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    // The fields in a widget of their own, so a small screen can scroll them.
    fields_ = new QWidget(this);
    fields_->setObjectName(QStringLiteral("Fields"));
    grid->setContentsMargins(0, 0, 0, 0);
    fields_->setLayout(grid);
    layout->addWidget(fields_);

    useKeyring_ = new QCheckBox(QStringLiteral("将密码保存在桌面密钥环中"), this);
    useKeyring_->setObjectName(QStringLiteral("UseKeyring"));
    useKeyring_->setVisible(keyringAvailable_);
    // A new setup goes to the keyring; an existing file keeps its password
    // where it is until the user chooses to move it.
    useKeyring_->setChecked(keyringAvailable_ &&
                            (start_.firstRun || start_.place == keyring::PasswordPlace::Keyring));
    connect(useKeyring_, &QCheckBox::toggled, this, [this] {
        UpdateStoreNote();
        Recheck();
    });
    layout->addWidget(useKeyring_);
    storeNote_ = new QLabel(this);
    storeNote_->setObjectName(QStringLiteral("StoreNote"));
    storeNote_->setTextFormat(Qt::PlainText);
    storeNote_->setWordWrap(true);
    layout->addWidget(storeNote_);

    restartNote_ = new QLabel(QStringLiteral("更改服务命名空间需要重新启动程序才能生效。"), this);
    restartNote_->setObjectName(QStringLiteral("RestartNote"));
    restartNote_->setWordWrap(true);
    restartNote_->setVisible(false);
    layout->addWidget(restartNote_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton()->setText(QStringLiteral("确定"));
    CancelButton()->setText(QStringLiteral("取消"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons_);

    setMinimumWidth(720);
    UpdateStoreNote();
    Recheck();
    ScrollFieldsIfTooTall();
    rows_[0]->edit->setFocus();
}

void SettingsDialog::ScrollFieldsIfTooTall() {
    const QScreen* shown = screen();
    if (shown == nullptr) {
        return;
    }
    const QRect area = shown->availableGeometry();
    const int room = area.height() - (style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    if (sizeHint().height() <= room && minimumWidth() <= area.width()) {
        return;
    }
    // A small or scaled screen: the fields scroll, the buttons stay in view.
    auto* box = static_cast<QVBoxLayout*>(layout());
    const int index = box->indexOf(fields_);
    box->removeWidget(fields_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("FieldsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(fields_);
    box->insertWidget(index, scroll, 1);
    setMinimumWidth(std::min(minimumWidth(), area.width()));
    setMaximumHeight(room);
    resize(std::min(width(), area.width()), room);
}

SettingsDialog::~SettingsDialog() {
    buttons_ = nullptr;  // no Recheck from here on
    for (Row* row : rows_) {
        if (row != nullptr) {
            row->edit->disconnect(this);
            // The password field's text is the one copy the dialog keeps.
            if (row->key == "AccountPassword") {
                row->edit->clear();
            }
        }
    }
    for (Row* row : rows_) {
        delete row;
    }
}

QLineEdit* SettingsDialog::Edit(std::string_view key) const {
    for (Row* row : rows_) {
        if (row->key == key) {
            return row->edit;
        }
    }
    return nullptr;
}

QLabel* SettingsDialog::Note(std::string_view key) const {
    for (Row* row : rows_) {
        if (row->key == key) {
            return row->note;
        }
    }
    return nullptr;
}

QPushButton* SettingsDialog::OkButton() const {
    return buttons_->button(QDialogButtonBox::Ok);
}

QPushButton* SettingsDialog::CancelButton() const {
    return buttons_->button(QDialogButtonBox::Cancel);
}

bool SettingsDialog::AllValid() const {
    const bool inFile = !useKeyring_->isChecked();
    for (const Row* row : rows_) {
        if (!CheckValue(row->key, Bytes(row->edit->text()), inFile)) {
            return false;
        }
    }
    return true;
}

void SettingsDialog::MarkRow(Row& row, const std::optional<fax::SettingsProblem>& problem) {
    const bool bad = problem.has_value() && row.shown;
    row.note->setText(bad ? Words(*problem) : row.hint);
    row.note->setToolTip(row.note->text());
    row.note->setStyleSheet(bad ? kProblemStyle : kHintStyle);
    row.edit->setStyleSheet(bad ? kBadEditStyle : QString());
}

void SettingsDialog::Recheck() {
    if (buttons_ == nullptr) {
        return;  // still being built
    }
    const bool inFile = !useKeyring_->isChecked();
    for (Row* row : rows_) {
        std::optional<fax::SettingsProblem> problem;
        if (row->loaded && row->edit->text() == row->initial) {
            problem = row->loaded;  // what the loader said, until the value changes
        } else if (fax::SettingsCheck checked =
                       CheckValue(row->key, Bytes(row->edit->text()), inFile);
                   !checked) {
            problem = std::move(checked).error();
        }
        MarkRow(*row, problem);
    }
    if (start_.running) {
        restartNote_->setVisible(Edit("ServiceNamespace")->text() !=
                                 Utf8(start_.values.ServiceNamespace));
    }
    OkButton()->setEnabled(AllValid());
    FitContents();
}

void SettingsDialog::FitContents() {
    // A wrapped label needs height for its width, which a dialog's minimum
    // size does not follow by itself: a longer message would be cut off.
    QLayout* box = layout();
    box->activate();
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width())
                                                : box->totalSizeHint().height();
    if (height() < needed) {
        resize(width(), needed);
    }
}

void SettingsDialog::UpdateStoreNote() {
    // Said for the state it describes: where the password is now, or where
    // OK will put it.
    const bool inFileNow = !start_.firstRun && start_.place == keyring::PasswordPlace::File;
    const bool inKeyringNow = !start_.firstRun && start_.place == keyring::PasswordPlace::Keyring;
    QString text;
    if (!keyringAvailable_) {
        text = inFileNow ? QStringLiteral(
                               "未找到桌面密钥环（Secret Service）；密码保存在设置文件中，"
                               "该文件只有您本人可以读写。")
                         : QStringLiteral(
                               "未找到桌面密钥环（Secret Service），按“确定”后密码将保存"
                               "在设置文件中，该文件只有您本人可以读写。");
    } else if (useKeyring_->isChecked()) {
        text = inKeyringNow
                   ? QStringLiteral("密码保存在桌面密钥环中，设置文件中不含密码。")
                   : QStringLiteral("按“确定”后，密码将保存在桌面密钥环中，设置文件中不含密码。");
    } else if (inFileNow) {
        text = QStringLiteral(
            "密码保存在设置文件中（只有您本人可以读写）。勾选上面一项即可将其移入桌面密钥环。");
    } else {
        text = QStringLiteral("按“确定”后，密码将保存在设置文件中，该文件只有您本人可以读写。");
    }
    storeNote_->setText(text);
}

void SettingsDialog::MakePrivate() {
    try {
        MakeFilePrivate(file_);
        makePrivate_->hide();
        if (start_.error && start_.error->AboutTheFile()) {
            fileProblems_->hide();
        }
    } catch (const std::exception& error) {
        fileProblems_->setText(QStringLiteral("无法更改设置文件的权限：") +
                               QString::fromUtf8(error.what()));
        fileProblems_->show();
        FitContents();
    }
}

fax::ServiceSettings SettingsDialog::Values() const {
    fax::ServiceSettings values;
    values.AccountSerial = Bytes(Edit("AccountSerial")->text());
    values.AccountPassword = fax::Secret(Edit("AccountPassword")->text().toUtf8().toStdString());
    values.ServiceHost = Bytes(Edit("ServiceHost")->text());
    values.ServiceNamespace = Bytes(Edit("ServiceNamespace")->text());
    values.FaxDestination = Bytes(Edit("FaxDestination")->text());
    const QString limit = Edit("MaxDocumentMiB")->text();
    if (!limit.isEmpty() && fax::CheckMaxDocumentMiB(Bytes(limit))) {
        values.MaxDocumentBytes = limit.toULongLong() * kMiB;
    }
    return values;
}

bool SettingsDialog::Save() {
    const fax::ServiceSettings values = Values();
    const bool toKeyring = keyringAvailable_ && useKeyring_->isChecked();
    Row& passwordRow = *rows_[1];
    if (toKeyring) {
        keyring::Answer answer;
        WhilePainting([&] {
            answer = store_.Write(values.AccountSerial.Reveal(), values.ServiceHost,
                                  values.AccountPassword);
        });
        if (!answer) {
            passwordRow.shown = true;
            // Said below the fields, so none of them moves.
            storeNote_->setText(Utf8(KeyringProblemUtf8(answer)));
            storeNote_->setStyleSheet(kProblemStyle);
            passwordRow.edit->setStyleSheet(kBadEditStyle);
            FitContents();
            return false;
        }
    }
    try {
        // The file as it is now, so what the dialog does not show is kept.
        const std::optional<fax::Secret> existing = ReadSettingsText(file_);
        // The limit is written only when changed here, so a file's own line
        // (and its comments) stay as they are otherwise.
        const QString limit = Edit("MaxDocumentMiB")->text();
        const std::string limitText = Bytes(limit);
        std::optional<std::string_view> newLimit;
        if (limit != rows_[5]->initial) {
            newLimit = limitText;
        }
        WriteFileAtomically(
            file_,
            SettingsIni(values, !toKeyring, existing ? existing->Reveal() : "", newLimit).Reveal());
    } catch (const std::exception& error) {
        fileProblems_->setText(QStringLiteral("无法保存设置：") + QString::fromUtf8(error.what()));
        fileProblems_->show();
        FitContents();
        return false;
    }
    // An entry the file no longer points at is removed, so the keyring holds
    // no forgotten copy: the password moved to the file, or the account
    // (serial or host) changed. Best effort: the new settings are saved.
    if (start_.place == keyring::PasswordPlace::Keyring && keyringAvailable_ &&
        !start_.values.AccountSerial.empty()) {
        const bool sameEntry = start_.values.AccountSerial == values.AccountSerial &&
                               start_.values.ServiceHost == values.ServiceHost;
        if (!toKeyring || !sameEntry) {
            WhilePainting([this] {
                store_.Remove(start_.values.AccountSerial.Reveal(), start_.values.ServiceHost);
            });
        }
    }
    keptIn_ = toKeyring ? keyring::PasswordPlace::Keyring : keyring::PasswordPlace::File;
    return true;
}

void SettingsDialog::accept() {
    if (!AllValid()) {
        return;
    }
    setEnabled(false);
    const bool saved = Save();
    setEnabled(true);
    if (saved) {
        QDialog::accept();
    }
}

std::optional<fax::ServiceSettings> EditSettings(QWidget* parent,
                                                 const fax::ServiceSettings& current) {
    const std::filesystem::path file = fax::DefaultSettingsPath();
    SettingsDialogStart start;
    start.values = current;
    start.place =
        FileHoldsPassword(file) ? keyring::PasswordPlace::File : keyring::PasswordPlace::Keyring;
    start.running = true;
    const keyring::PasswordStore store;
    SettingsDialog dialog(file, store, std::move(start), parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Values();
}

}  // namespace app
