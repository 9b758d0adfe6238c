#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/SettingsDialog.h"

namespace app {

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
    box->setText(text);
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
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
