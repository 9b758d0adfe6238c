#pragma once
// The window's modal dialogs behind one seam: the open-file dialog, the
// message box, the error box and the settings dialog. The program uses DefaultDialogs(); tests put
// in functions that answer at once and record what would have been shown.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "fax/ServiceSettings.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace app {

struct Dialogs {
    /// Shows the open-file dialog modally over `parent` with the name filter
    /// (Qt's "Description (patterns)" form). The chosen file's full path, or
    /// nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& filter)> chooseFile;
    /// A modal box with the text as plain text, no icon and a single OK button.
    std::function<void(const QString& caption, const QString& text)> showMessage;
    /// The application's standard error box: as showMessage, with the error icon.
    std::function<void(const QString& caption, const QString& text)> showError;
    /// The settings dialog over `parent`, filled with the running settings.
    /// The settings it saved, or nothing when the user cancels.
    std::function<std::optional<fax::ServiceSettings>(QWidget* parent,
                                                      const fax::ServiceSettings& current)>
        editSettings;
};

/// Shrinks the dialog where needed so that it and its title bar fit on its
/// screen's available area (a scaled or small screen); a dialog that fits
/// keeps its size.
void FitDialogOnScreen(QWidget& dialog);

/// The real dialogs, built by the factories below and run with exec().
Dialogs DefaultDialogs();

/// The open-file dialog `Openimage`: modal, for one existing file, with this
/// single name filter; no title, start folder or default suffix of its own,
/// so the system's defaults apply; resizable.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QString& filter);

/// The message box: caption, text shown as plain text (never as markup), no
/// icon, one OK button; wide enough that its caption shows whole. It has no parent window, so it is
/// centred on the screen, and it is application modal.
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& caption, const QString& text);

/// The error box: as MakeMessageBox, with the error (critical) icon.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& caption, const QString& text);

}  // namespace app
