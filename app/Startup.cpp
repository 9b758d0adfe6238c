/*
 * Takes the program from its command line to its exit status. Run reads the settings file into a
 * plan, checks that a window can be opened, creates the QApplication, consults the keyring, shows
 * the settings dialog if the plan calls for it, and then runs the main window. The order matters:
 * the display check comes before Qt, which would otherwise end the process itself, and dialogs
 * need the application object. The settings pass from the plan to a local and then to the form,
 * and are cleared along the way. RunProject1 turns exceptions into a message and a failure status.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/AppTitle.h"
#include "app/Dialogs.h"
#include "app/KeyringCalls.h"
#include "app/SettingsDialog.h"
#include "app/Unit1.h"
#include "appcore/RegisterContracts.h"
#include "appcore/StartupPlan.h"
#include "fax/ServiceSettings.h"
#include "keyring/KeyringSettings.h"
#include "keyring/PasswordStore.h"

namespace app {
namespace {

// An unset variable and an empty one look the same to callers.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Reduces "/usr/bin/fax" to "fax"; a missing or empty argv[0] gives the fixed name.
std::string ProgramName(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
        return std::filesystem::path(argv[0]).filename().string();
    }
    return "Project1";
}

// How the program was started, for the hint to start it under Xvfb.
std::string Command(int argc, char** argv) {
    return argc > 0 && argv[0] != nullptr && *argv[0] != '\0' ? argv[0] : "Project1";
}

// While the application object is being made, a fatal Qt message (a display
// that cannot be reached, no usable platform plugin) ends the program with a
// clear message and status 1 instead of an abort. The credentials are wiped
// first.
QtMessageHandler g_previousHandler = nullptr;
// Set by CreateApplication just before it builds the QApplication and reset after, because it
// points into Run's plan, whose settings are moved out later.
fax::ServiceSettings* g_wipeOnFatal = nullptr;
// Kept in globals because Qt calls the handler with no user data through which to pass them.
std::string g_programName;
std::string g_command;

// Messages that aren't fatal go on to the handler installed before; a fatal one doesn't return
// from here.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type != QtFatalMsg) {
        if (g_previousHandler != nullptr) {
            g_previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
        }
        return;
    }
    // _Exit below runs no destructors, so the credentials have to be cleared explicitly.
    if (g_wipeOnFatal != nullptr) {
        g_wipeOnFatal->Clear();
    }
    // Wayland goes first: with WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 the message names
    // wayland-0.
    const std::string display =
        Env("WAYLAND_DISPLAY").empty() ? Env("DISPLAY") : Env("WAYLAND_DISPLAY");
    // Qt's own warnings above say why; its fatal text only advises reinstalling.
    std::fprintf(stderr,
                 "%s: cannot open its window on the display \"%s\".\n"
                 "Start it from a desktop session, or under Xvfb: xvfb-run %s\n",
                 g_programName.c_str(), display.c_str(), g_command.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// QApplication keeps the reference to argc and removes the options it recognises, so argc and argv
// must outlive the returned object. The names are taken before that happens.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv,
                                                fax::ServiceSettings* wipeOnFatal) {
    g_programName = ProgramName(argc, argv);
    g_command = Command(argc, argv);
    g_wipeOnFatal = wipeOnFatal;
    g_previousHandler = qInstallMessageHandler(&StartupMessageHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    // From here on a fatal message gets Qt's usual treatment again.
    qInstallMessageHandler(g_previousHandler);
    g_wipeOnFatal = nullptr;
    return application;
}

// The settings dialog that start-up asked for; the settings it saved, or
// nothing when the user cancelled.
std::optional<fax::ServiceSettings> AskForSettings(const std::filesystem::path& file,
                                                   const keyring::PasswordStore& store,
                                                   SettingsFormStart start) {
    SettingsDialog dialog(file, store, std::move(start));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Values();
}

int Run(int& argc, char** argv) {
    // Has to come before the QApplication, which takes "-platform" out of argv.
    const DisplayEnvironment environment = CurrentDisplayEnvironment(argc, argv);
    const std::string program = ProgramName(argc, argv);
    const std::filesystem::path file = fax::DefaultSettingsPath();

    StartupPlan plan = PlanFromFile(file);
    // A problem with the settings file is reported in preference to the missing display. The
    // plan's settings are cleared on this path too.
    if (!CanOpenWindow(environment)) {
        plan.settings.Clear();
        if (plan.problem) {
            std::cerr << program << ": " << fax::FormatSettingsError(*plan.problem) << '\n';
        } else {
            std::cerr << NoDisplayMessage(program, Command(argc, argv));
        }
        return EXIT_FAILURE;
    }

    // If registerNow is false, registration waits until the dialog has supplied the settings.
    if (plan.registerNow) {
        RegisterContracts(plan.settings);
    }
    const auto application = CreateApplication(argc, argv, &plan.settings);
    LoadQtTranslations(*application);
    const keyring::PasswordStore store;
    // Comes before the plan's settings and dialog are used below, so that changes made to the plan
    // here take effect.
    AskKeyring(plan, file, store, &WhilePainting);
    fax::ServiceSettings settings = std::move(plan.settings);
    if (plan.dialog) {
        if (!plan.errorLine.empty()) {
            std::cerr << program << ": " << plan.errorLine << '\n';
        }
        std::optional<fax::ServiceSettings> saved =
            AskForSettings(file, store, std::move(*plan.dialog));
        if (!saved) {
            return EXIT_SUCCESS;  // the user chose not to set up now
        }
        settings = AfterDialog(plan, std::move(*saved));
        if (!plan.registerNow) {
            RegisterContracts(settings);
        }
    }

    int status = EXIT_FAILURE;
    {
        // The form copies the settings in its constructor, which is why the local can be cleared
        // next. The block destroys the form while the application object still exists, as Qt
        // requires of widgets.
        TForm1 form1(settings);
        settings.Clear();  // from here on the window holds the only copy
        form1.show();
        status = QApplication::exec();
        form1.ClearCredentials();
    }
    return status;
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment(int argc, char** argv) {
    DisplayEnvironment environment;
    environment.display = Env("DISPLAY");
    environment.waylandDisplay = Env("WAYLAND_DISPLAY");
    environment.qpaPlatform = Env("QT_QPA_PLATFORM");
    // Stops one short of the end because the option needs a value: "prog -platform" doesn't count,
    // "prog -platform offscreen" does.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            environment.platformArgument = true;
        }
    }
    return environment;
}

// Tells only that a display or platform is named, not that it can be reached;
// StartupMessageHandler deals with one that can't.
bool CanOpenWindow(const DisplayEnvironment& environment) {
    return !environment.display.empty() || !environment.waylandDisplay.empty() ||
           !environment.qpaPlatform.empty() || environment.platformArgument;
}

std::string NoDisplayMessage(const std::string& program, const std::string& command) {
    return program +
           ": cannot open its window: no graphical display was found (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set).\n"
           "Start it from a desktop session, or under Xvfb: xvfb-run " +
           command + "\n";
}

QTranslator* LoadQtTranslations(QApplication& application) {
    // A default locale of zh_TW is kept, while en_US is replaced by zh_CN.
    const QLocale locale = QLocale().language() == QLocale::Chinese
                               ? QLocale()
                               : QLocale(QLocale::Chinese, QLocale::China);
    auto* translator = new QTranslator(&application);
    // For zh_CN this looks for "qtbase_zh_CN" in Qt's translations folder, then for shorter forms
    // of the name.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        if (QApplication::installTranslator(translator)) {
            return translator;
        }
    }
    // Deleting it also detaches it from the application, its parent. Run ignores the null result,
    // and Qt's texts then stay untranslated.
    delete translator;
    return nullptr;
}

std::unique_ptr<QMessageBox> MakeStartupErrorBox(const QString& text) {
    return MakeErrorBox(ApplicationTitle(), text);
}

// argc is this function's own copy and outlives Run, so the reference held by the QApplication
// stays valid until that object is destroyed. By the time the handler prints, Run's locals have
// been unwound.
int RunProject1(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << ProgramName(argc, argv) << ": " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}

}  // namespace app
