#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <exception>
#include <string>

#include "app/BatchWindow.h"
#include "app/JournalWindow.h"
#include "app/PhoneBookWindow.h"
#include "app/RecipientsDialog.h"
#include "app/SendViewQt.h"
#include "appcore/StartupPlan.h"
#include "appcore/WindowPlace.h"
#include "fax/Paths.h"

namespace app {
namespace {

QString FromUtf8(const std::string& bytes) {
    // Invalid bytes become U+FFFD; nothing is dropped.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString OpenimageFilter() {
    return QStringLiteral("文件 (*.doc)");
}

TForm1::TForm1(const fax::ServiceSettings& settings, Dialogs dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      Label2(new QLabel(QStringLiteral("选择文件"), this)),
      Edit2(new QLineEdit(this)),
      Button2(new QPushButton(QStringLiteral("选择文件"), this)),
      Button3(new QPushButton(QStringLiteral("发送"), this)),
      dialogs_(std::move(dialogs)),
      view_(new SendViewQt(
          *this, [this](bool enabled) { SetSendControlsEnabled(enabled); }, dialogs_)),
      // The wake comes on the worker: the window's thread answers it. A call
      // still queued when the window is gone is dropped with it.
      session_(
          *view_,
          [this] {
              QMetaObject::invokeMethod(
                  this, [this] { session_.Woken(); }, Qt::QueuedConnection);
          },
          {}, fax::DefaultJournalPath()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);  // the platform's fallback where it is missing
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    move(FramePlace());
    resize(kFormInitialClientWidth, kFormInitialClientHeight);

    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(4, 30);
    Label2->setFixedSize(57, 13);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(58, 23, 335, 21);

    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(400, 21, 89, 25);

    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(168, 62, 113, 25);

    QWidget::setTabOrder(Edit2, Button2);
    QWidget::setTabOrder(Button2, Button3);
    Edit2->setFocus();

    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    // Enter presses the focused button, and sends from the path box.
    for (QWidget* control : {static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Button2),
                             static_cast<QWidget*>(Button3)}) {
        control->installEventFilter(this);
    }

    // The settings (Ctrl+,), the journal (Ctrl+H), sending to several
    // numbers (Ctrl+Shift+Enter) and the phone book, also in the
    // background's context menu; the controls keep their own menus.
    const auto addCommand = [this](const QString& text, const QString& name,
                                   QList<QKeySequence> keys, void (TForm1::*slot)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    addCommand(QStringLiteral("设置…"), QStringLiteral("SettingsAction"),
               {QKeySequence(Qt::CTRL | Qt::Key_Comma)}, &TForm1::OpenSettings);
    addCommand(QStringLiteral("传真记录…"), QStringLiteral("JournalAction"),
               {QKeySequence(Qt::CTRL | Qt::Key_H)}, &TForm1::OpenJournal);
    addCommand(QStringLiteral("发送给…"), QStringLiteral("SendToManyAction"),
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)},
               &TForm1::SendToMany);
    addCommand(QStringLiteral("通讯录…"), QStringLiteral("PhoneBookAction"), {},
               &TForm1::OpenPhoneBook);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    batch_ = new BatchWindow(*this, {Edit2, Button2, Button3}, dialogs_);

    view_->SetSession({[this] { session_.ProgressDue(); }, [this] { session_.CancelRequested(); }});

    FormCreate(settings);
}

TForm1::~TForm1() {
    session_.Shutdown();
    ClearCredentials();
}

void TForm1::FormCreate(const fax::ServiceSettings& settings) {
    settings_ = settings;
}

void TForm1::Button2Click() {
    const QString filter = OpenimageFilter();
    if (const std::optional<QString> chosen = dialogs_.chooseFile(this, filter)) {
        Edit2->setText(*chosen);
    }
}

void TForm1::Button3Click() {
    session_.Start(settings_,
                   {QFile::encodeName(Edit2->text()).toStdString(), Edit2->text().toStdString()});
}

bool TForm1::SendRunning() const {
    return session_.Running();
}

void TForm1::SetSendControlsEnabled(bool enabled) {
    if (!enabled) {
        QWidget* focus = focusWidget();
        focusBeforeSend_ = focus == Edit2 || focus == Button2 || focus == Button3 ? focus : nullptr;
    }
    Edit2->setEnabled(enabled);
    Button2->setEnabled(enabled);
    Button3->setEnabled(enabled);
    if (enabled && focusBeforeSend_ != nullptr) {
        focusBeforeSend_->setFocus();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Both asked: whichever runs is stopped and closes the window when done.
    if (session_.CloseRequested() & batch_->CloseRequested()) {
        QWidget::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TForm1::OpenSettings() {
    if (const std::optional<fax::ServiceSettings> saved = dialogs_.editSettings(this, settings_)) {
        ReplaceSettings(*saved);
    }
}

void TForm1::OpenJournal() {
    if (journal_ == nullptr) {
        // A window of its own beside Form1, not inside it.
        journal_ = new JournalWindow(
            fax::DefaultJournalPath(),
            {[this](const journal::SendRecord& row) {
                 Resend(row.intent.documentPath, row.intent.destination);
             },
             [this](BatchRequest request) {
                 request.path = QFile::encodeName(FromUtf8(request.typedPath)).toStdString();
                 return batch_->Start(settings_, std::move(request));
             },
             // The send controls are off from the moment a send or a batch starts.
             [this] { return !Button3->isEnabled() || SendRunning() || batch_->Running(); }},
            settings_, this);
    }
    journal_->show();
    journal_->raise();
    journal_->activateWindow();
}

void TForm1::Resend(const std::string& documentPath, const std::string& destination) {
    if (batch_->Running()) {
        return;  // one send at a time, a batch's included
    }
    fax::ServiceSettings settings = settings_;
    settings.FaxDestination = destination;
    const QString path = FromUtf8(documentPath);
    session_.Start(settings, {QFile::encodeName(path).toStdString(), documentPath});
}

void TForm1::SendToMany() {
    if (SendRunning() || batch_->Running()) {
        return;
    }
    RecipientsDialog dialog(settings_, Edit2->text(), this);
    if (dialog.exec() == QDialog::Accepted) {
        batch_->Start(settings_, {QFile::encodeName(Edit2->text()).toStdString(),
                                  Edit2->text().toStdString(), dialog.Numbers()});
    }
}

void TForm1::OpenPhoneBook() {
    auto* window = new PhoneBookWindow(fax::DefaultPhoneBookPath(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TForm1::ReplaceSettings(const fax::ServiceSettings& settings) {
    // The namespace was registered at start-up: it stays as the program
    // started with it.
    settings_ = KeepRegisteredNamespace(settings, settings_.ServiceNamespace);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button3 && event->type() == QEvent::EnabledChange && journal_ != nullptr) {
        // Off and on again as a send or a batch starts and ends.
        static_cast<JournalWindow*>(journal_.data())->SendingChanged();
    }
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return QWidget::eventFilter(watched, event);
    }
    // A held key repeats; only the press itself counts, as one click would.
    if (!key->isAutoRepeat()) {
        if (watched == Button2 && Button2->isEnabled()) {
            Button2->click();
        } else if ((watched == Button3 || watched == Edit2) && Button3->isEnabled()) {
            Button3->click();
        }
    }
    return true;
}

bool TForm1::FrameKnown() const {
    return frameGeometry().size() != size();
}

QPoint TForm1::FramePlace() const {
    const QScreen* shown = screen();
    if (shown == nullptr) {
        return {kFormFrame.left, kFormFrame.top};
    }
    // On a small or scaled screen the fixed place would put the frame off it.
    const QRect area = shown->availableGeometry();
    const Box placed =
        PlaceOnScreen(kFormFrame, {area.left(), area.top(), area.width(), area.height()});
    return {placed.left, placed.top};
}

void TForm1::ApplyOuterSize() {
    const QSize frame = frameGeometry().size() - size();
    resize(kFormFrame.width - frame.width(), kFormFrame.height - frame.height());
    // Some window managers frame the window around the place asked for, so
    // the client area, not the frame, ends up at 463,197: move the frame there.
    const QPoint place = FramePlace();
    if (frameGeometry().topLeft() != place) {
        move(place);
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (frameSettled_ || !isWindow()) {
        return handled;
    }
    // The frame is measured only once the window is shown and the window
    // manager has framed it; then, once, the client area is sized so that the
    // frame measures 534 x 179 and the frame is put at 463,197. Without a
    // frame the client area is that size.
    switch (event->type()) {
        case QEvent::Show:
            QTimer::singleShot(0, this, [this] {
                if (!frameSettled_) {
                    frameSettled_ = FrameKnown();
                    ApplyOuterSize();
                }
            });
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible() && FrameKnown()) {
                frameSettled_ = true;
                ApplyOuterSize();
            }
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace app
