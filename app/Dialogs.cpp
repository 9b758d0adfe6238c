#include "app/Dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "app/SettingsDialog.h"
#include "appcore/WindowPlace.h"

namespace app {
namespace {

// Room beside the caption for the title bar's icon and buttons.
constexpr int kTitleBarButtonsWidth = 160;
constexpr int kMessageBoxMinWidth = 260;

// A message box sizes itself to its text: a short text would cut its
// caption. A spacer across the bottom row keeps it wide enough.
void KeepCaptionWhole(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const int width = std::max(
        kMessageBoxMinWidth, box.fontMetrics().horizontalAdvance(caption) + kTitleBarButtonsWidth);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// A label wraps only where a line may break, so a long run without one (an
// answer of a single token, a path) would run past the box's edge and be cut.
// A zero-width space every so many characters of such a run lets it wrap.
QString BreakLongRuns(const QString& text) {
    constexpr qsizetype kLongestRun = 40;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        lines.setPosition(start);
        qsizetype end = lines.toNextBoundary();
        if (end < 0) {
            end = text.size();
        }
        for (qsizetype at = start; at < end;) {
            qsizetype next = std::min(at + kLongestRun, end);
            if (next < end && text.at(next).isLowSurrogate()) {
                ++next;  // never between the halves of a surrogate pair
            }
            if (at > start) {
                out.append(QChar(0x200B));
            }
            out.append(QStringView(text).mid(at, next - at));
            at = next;
        }
        start = end;
    }
    return out;
}

}  // namespace

void FitDialogOnScreen(QWidget& dialog) {
    const QScreen* screen = dialog.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const int frameHeight = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const QSize wanted = dialog.size().isValid() && dialog.testAttribute(Qt::WA_Resized)
                             ? dialog.size()
                             : dialog.sizeHint();
    const QRect place = dialog.geometry();
    const Box fitted =
        FitOnScreen({place.left(), place.top(), wanted.width(), wanted.height()},
                    {area.left(), area.top(), area.width(), area.height()}, frameHeight);
    dialog.setMaximumSize(std::max(dialog.minimumWidth(), area.width()),
                          std::max(1, area.height() - frameHeight));
    dialog.setMinimumSize(dialog.minimumSize().boundedTo(dialog.maximumSize()));
    dialog.resize(fitted.width, fitted.height);
}

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setObjectName(QStringLiteral("Openimage"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    dialog->setSizeGripEnabled(true);
    dialog->setModal(true);
    return dialog;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& caption, const QString& text) {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(BreakLongRuns(text));
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    KeepCaptionWhole(*box, caption);
    return box;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& caption, const QString& text) {
    auto box = MakeMessageBox(caption, text);
    box->setIcon(QMessageBox::Critical);
    return box;
}

Dialogs DefaultDialogs() {
    Dialogs dialogs;
    dialogs.chooseFile = [](QWidget* parent, const QString& filter) -> std::optional<QString> {
        const auto dialog = MakeOpenDialog(parent, filter);
        FitDialogOnScreen(*dialog);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog->selectedFiles().constFirst();
    };
    dialogs.showMessage = [](const QString& caption, const QString& text) {
        MakeMessageBox(caption, text)->exec();
    };
    dialogs.showError = [](const QString& caption, const QString& text) {
        MakeErrorBox(caption, text)->exec();
    };
    dialogs.editSettings = &EditSettings;
    return dialogs;
}

}  // namespace app
