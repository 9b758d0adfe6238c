#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <string>

#include "app/AppTitle.h"
#include "fax/SendCommand.h"

namespace app {
namespace {

QString FromUtf8(const std::string& bytes) {
    // Invalid bytes become U+FFFD; nothing is dropped.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The busy cursor while a send holds the window.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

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
      dialogs_(std::move(dialogs)) {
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

    move(kFormLeft, kFormTop);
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

    // The settings: Ctrl+, and the background's context menu; the controls
    // keep their own menus.
    auto* settingsAction = new QAction(QStringLiteral("设置…"), this);
    settingsAction->setObjectName(QStringLiteral("SettingsAction"));
    settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction->setShortcutContext(Qt::WindowShortcut);
    connect(settingsAction, &QAction::triggered, this, &TForm1::OpenSettings);
    addAction(settingsAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    FormCreate(settings);
}

TForm1::~TForm1() {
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
    const QString title = ApplicationTitle();
    try {
        const std::string path = QFile::encodeName(Edit2->text()).toStdString();
        const fax::DocumentBuffer document = fax::ReadDocument(path, settings_.MaxDocumentBytes);

        std::string reply;
        try {
            const WaitCursor busy;
            const fax::Secret digest = fax::PasswordDigest(settings_);
            reply = fax::SendFax(settings_, settings_.AccountSerial.Reveal(), digest.Reveal(),
                                 settings_.FaxDestination, fax::DocumentContent(document),
                                 fax::kFaxTitle, "", "");
        } catch (const std::exception& error) {
            // A middle step failed: its message now, then the empty reply below.
            dialogs_.showMessage(title, FromUtf8(error.what()));
        }
        dialogs_.showMessage(title, FromUtf8(reply));
    } catch (const std::exception& error) {
        // What escapes the handler goes to the standard error box.
        dialogs_.showError(title, FromUtf8(fax::AddFullStop(error.what())));
    }
}

void TForm1::OpenSettings() {
    if (const std::optional<fax::ServiceSettings> saved = dialogs_.editSettings(this, settings_)) {
        ReplaceSettings(*saved);
    }
}

void TForm1::ReplaceSettings(const fax::ServiceSettings& settings) {
    const std::string registered = settings_.ServiceNamespace;
    settings_ = settings;
    settings_.ServiceNamespace = registered;
}

bool TForm1::FrameKnown() const {
    return frameGeometry().size() != size();
}

void TForm1::ApplyOuterSize() {
    const QSize frame = frameGeometry().size() - size();
    resize(kFormOuterWidth - frame.width(), kFormOuterHeight - frame.height());
    // Some window managers frame the window around the place asked for, so
    // the client area, not the frame, ends up at 463,197: move the frame there.
    if (frameGeometry().topLeft() != QPoint(kFormLeft, kFormTop)) {
        move(kFormLeft, kFormTop);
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
