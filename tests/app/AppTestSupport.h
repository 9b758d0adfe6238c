#pragma once
// Helpers for the window tests: recorded dialogs, a catcher for real modal
// dialogs, the settings the tests send with, and a private X server on which
// a started program's windows can be seen.

#include <QProcess>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "fax/ServiceSettings.h"

/// gtest prints QStrings as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace apptest {

/// The layer's UTF-8 text as the widgets show it.
inline QString QtText(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

/// One box that would have been shown.
struct Shown {
    QString caption;
    QString text;
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& shown, std::ostream* out);

/// Dialogs that answer at once and record what they would have shown.
struct DialogRecorder {
    std::vector<Shown> messages;
    std::vector<Shown> errors;
    std::vector<QString> filters;
    std::vector<QWidget*> parents;
    std::optional<QString> fileAnswer;                ///< what the file dialog answers
    std::vector<fax::ServiceSettings> settingsShown;  ///< what the settings dialog was filled with
    std::optional<fax::ServiceSettings> settingsAnswer;  ///< what the settings dialog saves

    app::Dialogs Dialogs();
};

/// Waits for the next modal dialog opened while it lives, hands it to
/// `answer` and closes it (reject) if `answer` left it open.
class ModalCatcher {
  public:
    explicit ModalCatcher(std::function<void(QWidget*)> answer);
    int Caught() const { return caught_; }

  private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    int caught_ = 0;
};

/// Types the text into the widget as a user would: ASCII as key presses,
/// anything else (Chinese) as an input method's commit.
void Type(QWidget* widget, const QString& text);

/// Valid settings for a gateway on 127.0.0.1, the duplicate guard off.
fax::ServiceSettings TestSettings();

/// A private X server (Xvfb) for a program the test starts, so the test sees
/// the windows it shows. The server stops when this ends.
class PrivateDisplay {
  public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /// ":N"; empty when the server did not start.
    const QString& Name() const { return name_; }
    /// True once a window of this title is shown on the display.
    bool WaitForWindow(const QString& title, int milliseconds) const;
    /// `environment` for a program that opens its windows on this display.
    void Target(QProcessEnvironment& environment) const;

  private:
    QProcess server_;
    QString name_;
};

}  // namespace apptest
