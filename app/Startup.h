#pragma once
// Project1's start-up: settings, contract registrations, the
// application object, Form1, the event loop, and the credentials wiped at exit.

#include <QString>
#include <memory>
#include <string>

class QApplication;
class QMessageBox;
class QTranslator;

namespace app {

/// What decides whether a window can be shown at all.
struct DisplayEnvironment {
    std::string display;            ///< $DISPLAY
    std::string waylandDisplay;     ///< $WAYLAND_DISPLAY
    std::string qpaPlatform;        ///< $QT_QPA_PLATFORM
    bool platformArgument = false;  ///< Qt's own "-platform NAME" was given
};

/// The environment of this process; argv is looked at for "-platform" only.
DisplayEnvironment CurrentDisplayEnvironment(int argc, char** argv);

/// True when there is a display to open or a Qt platform was chosen.
bool CanOpenWindow(const DisplayEnvironment& environment);

/// The message for a user without a desktop session: `program` names the
/// program, `command` is how it was started.
std::string NoDisplayMessage(const std::string& program, const std::string& command);

/// The box that tells why the program cannot start: the error icon, the
/// application's title as caption, the text as plain text, one OK button.
std::unique_ptr<QMessageBox> MakeStartupErrorBox(const QString& text);

/// Installs Qt's own translations (file dialog, standard buttons) in
/// Chinese, as the rest of the window speaks: the user's own Chinese where
/// the locale is one, else simplified. The translator installed (owned by
/// the application), or null when they are not installed.
QTranslator* LoadQtTranslations(QApplication& application);

/// The whole program. Returns the exit status: the event loop's, or
/// EXIT_FAILURE when the settings cannot be loaded or no window can be shown.
int RunProject1(int argc, char** argv);

}  // namespace app
