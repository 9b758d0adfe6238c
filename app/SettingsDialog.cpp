/*
 * Shows the service settings as a modal form and saves them on OK. The values and the rules live
 * in form_: an edit is copied into it with SetValue, then Recheck paints its verdict back as
 * notes, red borders and the state of OK. accept saves through form_ and closes the dialog only
 * when that worked. Recheck does nothing while buttons_ is null, which covers both the time before
 * the buttons are made and the destructor. EditSettings runs the dialog and returns the new
 * values, or nothing when it is not accepted.
 */
#include "app/SettingsDialog.h"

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

namespace app {

namespace {

// Every note keeps room for this many lines, so the fields below never
// move as messages come and go.
constexpr int kNoteLines = 2;

QString Utf8(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The field's text for the form, held as a Secret: it may be the password.
fax::Secret Bytes(const QLineEdit* edit) {
    return fax::Secret(edit->text().toUtf8().toStdString());
}

const QString kProblemStyle = QStringLiteral("color: #b00020;");
const QString kHintStyle = QStringLiteral("color: palette(mid);");
// The selector keeps the border on line edits; a bare rule would apply to their child widgets as
// well.
const QString kBadEditStyle = QStringLiteral("QLineEdit { border: 1px solid #b00020; }");

}  // namespace

// One field's widgets and its place in SettingsFields(). The dialog deletes the Row itself, while
// the widgets belong to their Qt parent. The key is only a view of the field table's text.
struct SettingsDialog::Row {
    std::size_t index = 0;
    std::string_view key;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* note = nullptr;
};

QString SettingsDialogTitle() {
    return Utf8(SettingsTitleUtf8());
}

SettingsDialog::SettingsDialog(std::filesystem::path file, const keyring::PasswordStore& store,
                               SettingsFormStart start, QWidget* parent)
    : QDialog(parent), form_(std::move(file), store, std::move(start), &WhilePainting) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(Utf8(form_.Title()));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(Utf8(form_.Intro()), this);
    intro->setObjectName(QStringLiteral("Intro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    fileProblems_ = new QLabel(this);
    fileProblems_->setObjectName(QStringLiteral("FileProblems"));
    // Plain text, so a "<" in a message is shown as it is and not taken for markup.
    fileProblems_->setTextFormat(Qt::PlainText);
    fileProblems_->setWordWrap(true);
    fileProblems_->setStyleSheet(kProblemStyle);
    layout->addWidget(fileProblems_);
    makePrivate_ = new QPushButton(Utf8(MakePrivateUtf8()), this);
    makePrivate_->setObjectName(QStringLiteral("MakePrivate"));
    // Push buttons in a QDialog are auto-default; without this, Enter in a field could press this
    // one instead of OK.
    makePrivate_->setAutoDefault(false);
    makePrivate_->setToolTip(Utf8(MakePrivateTipUtf8()));
    auto* privateRow = new QHBoxLayout;
    privateRow->addWidget(makePrivate_);
    privateRow->addStretch();
    layout->addLayout(privateRow);
    ShowGeneralProblems();
    makePrivate_->setVisible(form_.OfferMakePrivate());
    connect(makePrivate_, &QPushButton::clicked, this, &SettingsDialog::MakePrivate);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    const auto& fields = SettingsFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const SettingsField& field = fields[i];
        // On the heap because the handlers below capture the pointer, which must stay good when
        // rows_ grows and moves its elements.
        auto* row = new Row;
        rows_.push_back(row);
        row->index = i;
        row->key = field.key;
        row->edit = new QLineEdit(Utf8(form_.InitialValue(i)), this);
        row->edit->setObjectName(Utf8(field.key));
        row->label = new QLabel(Utf8(field.label) + QStringLiteral("："), this);
        row->label->setBuddy(row->edit);
        row->edit->setPlaceholderText(Utf8(field.example));
        // A marked field's border comes from a style sheet, which would give
        // it another height: the rows below would move.
        row->edit->setFixedHeight(row->edit->sizeHint().height());
        row->note = new QLabel(this);
        row->note->setObjectName(Utf8(field.key) + QStringLiteral("Note"));
        row->note->setTextFormat(Qt::PlainText);
        row->note->setWordWrap(true);
        row->note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // With a line spacing of 17 pixels this makes 2 * 17 + 2 = 36. Text beyond that is cut
        // off, which is why Recheck repeats it in the tooltip.
        row->note->setFixedHeight(kNoteLines * row->note->fontMetrics().lineSpacing() + 2);
        // The optional keys sit under their own heading, in the same columns.
        const std::size_t advanced = FirstAdvancedRow();
        const int line = static_cast<int>(i) * 2 + (i >= advanced ? 1 : 0);
        if (i == advanced) {
            auto* advancedTitle = new QLabel(Utf8(AdvancedTitleUtf8()), this);
            advancedTitle->setObjectName(QStringLiteral("AdvancedTitle"));
            QFont bold = advancedTitle->font();
            bold.setBold(true);
            advancedTitle->setFont(bold);
            grid->addWidget(advancedTitle, line - 1, 0, 1, 3);
        }
        grid->addWidget(row->label, line, 0);
        grid->addWidget(row->edit, line, 1);
        grid->addWidget(row->note, line + 1, 1, 1, 2);
        // textEdited fires for the user's typing alone, textChanged also when code sets the text,
        // so a keystroke runs both handlers. The last argument tells the form which of the two it
        // was.
        connect(row->edit, &QLineEdit::textEdited, this, [this, row] {
            form_.SetValue(row->index, Bytes(row->edit).Reveal(), true);
            Recheck();
        });
        connect(row->edit, &QLineEdit::textChanged, this, [this, row] {
            form_.SetValue(row->index, Bytes(row->edit).Reveal(), false);
            Recheck();
        });
    }
    QLineEdit* password = rows_[kPasswordRow]->edit;
    password->setEchoMode(QLineEdit::Password);
    showPassword_ = new QCheckBox(Utf8(ShowPasswordUtf8()), this);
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

    useKeyring_ = new QCheckBox(Utf8(UseKeyringUtf8()), this);
    useKeyring_->setObjectName(QStringLiteral("UseKeyring"));
    useKeyring_->setVisible(form_.KeyringAvailable());
    // Set before the connect, so the starting state does not go back to the form as a change.
    useKeyring_->setChecked(form_.UseKeyring());
    connect(useKeyring_, &QCheckBox::toggled, this, [this](bool checked) {
        form_.SetUseKeyring(checked);
        Recheck();
    });
    layout->addWidget(useKeyring_);
    storeNote_ = new QLabel(this);
    storeNote_->setObjectName(QStringLiteral("StoreNote"));
    storeNote_->setTextFormat(Qt::PlainText);
    storeNote_->setWordWrap(true);
    layout->addWidget(storeNote_);

    restartNote_ = new QLabel(Utf8(RestartNoteUtf8()), this);
    restartNote_->setObjectName(QStringLiteral("RestartNote"));
    restartNote_->setWordWrap(true);
    restartNote_->setVisible(false);
    layout->addWidget(restartNote_);

    // From here on Recheck does its work, so the labels it writes to, storeNote_ and restartNote_,
    // have to exist by now.
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton()->setText(Utf8(OkUtf8()));
    CancelButton()->setText(Utf8(CancelUtf8()));
    connect(buttons_, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons_);

    setMinimumWidth(720);
    // Comes before the height is judged, because the texts it fills in count towards the size
    // hint.
    Recheck();
    ScrollFieldsIfTooTall();
    rows_[0]->edit->setFocus();
}

// Runs once, at the end of construction. When the dialog is too tall or too wide for the screen,
// it moves the fields into a scroll area and limits the dialog to the space there is; otherwise it
// changes nothing.
void SettingsDialog::ScrollFieldsIfTooTall() {
    const QScreen* shown = screen();
    if (shown == nullptr) {
        return;
    }
    const QRect area = shown->availableGeometry();
    // The size hint leaves out the window frame, so the title bar and 8 pixels more are taken off.
    // An area 1080 high with a title bar of 30 leaves 1042.
    const int room = area.height() - (style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    if (sizeHint().height() <= room && minimumWidth() <= area.width()) {
        return;
    }
    // A small or scaled screen: the fields scroll, the buttons stay in view.
    auto* box = static_cast<QVBoxLayout*>(layout());
    // Remembered before the removal, so the scroll area takes the same place between the problems
    // above and the keyring box below.
    const int index = box->indexOf(fields_);
    box->removeWidget(fields_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("FieldsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Makes the scroll area the parent of fields_, which is from then on deleted with it.
    scroll->setWidget(fields_);
    box->insertWidget(index, scroll, 1);
    // The minimum of 720 would otherwise override the resize below: on an area 640 wide it drops
    // to 640. The maximum height also holds back later growth by FitContents.
    setMinimumWidth(std::min(minimumWidth(), area.width()));
    setMaximumHeight(room);
    resize(std::min(width(), area.width()), room);
}

SettingsDialog::~SettingsDialog() {
    buttons_ = nullptr;  // no Recheck from here on
    for (Row* row : rows_) {
        if (row != nullptr) {
            // The handlers use the row and form_, and both are gone before Qt deletes the child
            // widgets. Cutting them first also keeps the clear below from reaching the form as an
            // edit to an empty password.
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

// Null when no row has this key, so a caller with a key from elsewhere must check.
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
    return form_.AllValid();
}

void SettingsDialog::ShowGeneralProblems() {
    const QString general = Utf8(form_.GeneralProblems());
    fileProblems_->setText(general);
    // Hidden when there is nothing to say, so the empty label takes no room in the layout.
    fileProblems_->setVisible(!general.isEmpty());
}

// Repaints everything that depends on the form's state and changes no value in it, so it can be
// called after any change, as often as needed.
void SettingsDialog::Recheck() {
    if (buttons_ == nullptr) {
        return;  // still being built
    }
    for (Row* row : rows_) {
        const FormNote note = form_.RowNote(row->index);
        row->note->setText(Utf8(note.text));
        row->note->setToolTip(row->note->text());
        row->note->setStyleSheet(note.bad ? kProblemStyle : kHintStyle);
        // An empty style sheet takes the red border off again once the field is no longer marked.
        row->edit->setStyleSheet(form_.RowMarked(row->index) ? kBadEditStyle : QString());
    }
    const FormNote store = form_.StoreNote();
    storeNote_->setText(Utf8(store.text));
    storeNote_->setStyleSheet(store.bad ? kProblemStyle : QString());
    restartNote_->setVisible(form_.RestartNeeded());
    OkButton()->setEnabled(form_.AllValid());
    FitContents();
}

void SettingsDialog::FitContents() {
    // A wrapped label needs height for its width, which a dialog's minimum
    // size does not follow by itself: a longer message would be cut off.
    QLayout* box = layout();
    // Brings the layout up to date with texts and visibility just changed, before it is asked for
    // its height.
    box->activate();
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width())
                                                : box->totalSizeHint().height();
    // Only ever grows: at width 720 with 610 needed, a height of 580 becomes 610, while 650 stays.
    // A size the user chose is kept when a message gets shorter.
    if (height() < needed) {
        resize(width(), needed);
    }
}

// Acts on the click, without waiting for OK. An empty result means it is done and the button goes;
// otherwise it stays for another try, and the problems are shown anew either way.
void SettingsDialog::MakePrivate() {
    if (form_.MakePrivate().empty()) {
        makePrivate_->hide();
    }
    ShowGeneralProblems();
    FitContents();
}

fax::ServiceSettings SettingsDialog::Values() const {
    return form_.Values();
}

void SettingsDialog::accept() {
    // The disabled OK button is not the only way in, since accept can also be called from code.
    if (!form_.AllValid()) {
        return;
    }
    // Should events be handled while Save runs, a second click or an edit finds the dialog
    // disabled. It is enabled again before the result is looked at, so after a failure the user
    // can correct the entries and retry.
    setEnabled(false);
    const bool saved = form_.Save();
    setEnabled(true);
    if (saved) {
        QDialog::accept();
        return;
    }
    // The form says why: above the fields, or below them for the vault.
    ShowGeneralProblems();
    Recheck();
}

std::optional<fax::ServiceSettings> EditSettings(QWidget* parent,
                                                 const fax::ServiceSettings& current) {
    const std::filesystem::path file = fax::DefaultSettingsPath();
    // Declared before the dialog, which is handed a reference to it, and so destroyed after it.
    const keyring::PasswordStore store;
    SettingsDialog dialog(file, store, StartFromRunning(file, current), parent);
    // Cancel, Escape and closing the window all end here without accept having saved, and the
    // caller gets nullopt.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Values();
}

}  // namespace app
