// Start-up: when a window can be opened, the box for unusable settings, and
// the real program without a display or with bad settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/AppTitle.h"
#include "app/Startup.h"
#include "appcore/RegisterContracts.h"
#include "service/InvokeRegistry.h"
#include "service/webservice.h"
#include "service/webservice1.h"

namespace {

using ::testing::HasSubstr;

// Checks start-up at two levels: single functions are called directly, and the built program is
// run as a child process whose exit status, code and error output are compared. For the child,
// Settings writes the file, Environment removes the inherited display variables and adds the
// file's path, and Run waits for the end and collects the outcome. A test that wants a display
// must put it into the environment after that removal.
TEST(CanOpenWindow, NeedsADisplayOrAChosenQtPlatform) {
    struct Case {
        const char* name;
        app::DisplayEnvironment environment;
        bool can;
    };
    // Each row after the first sets a single member, which shows that any one of the four is
    // enough by itself.
    const Case cases[] = {
        {"nothing", {}, false},
        {"X11", {":0", "", "", false}, true},
        {"Wayland", {"", "wayland-0", "", false}, true},
        {"QT_QPA_PLATFORM", {"", "", "offscreen", false}, true},
        {"-platform", {"", "", "", true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::CanOpenWindow(c.environment), c.can);
    }
}

TEST(CanOpenWindow, SeesQtsPlatformArgument) {
    // These are writable arrays because argv holds non-const pointers, which a string literal
    // cannot supply.
    char program[] = "Project1";
    char flag[] = "-platform";
    char value[] = "offscreen";
    // Ends with a null pointer as a real argv does, and the null is not counted: the calls pass 3
    // and 1. Only platformArgument is checked, since the other members depend on where the test
    // runs.
    char* withArgument[] = {program, flag, value, nullptr};
    EXPECT_TRUE(app::CurrentDisplayEnvironment(3, withArgument).platformArgument);
    char* without[] = {program, nullptr};
    EXPECT_FALSE(app::CurrentDisplayEnvironment(1, without).platformArgument);
}

TEST(RegisterContracts, RegistersTheFullDescriptionThenTheReducedOneUnderTheNamespace) {
    // The program's own registry: this is the only test of this process that fills it.
    const fax::ServiceSettings settings = apptest::TestSettings();
    app::RegisterContracts(settings);
    const auto found = service::Registry().FindInterfaces("WebServiceSoap", "http://tempuri.org/");
    // Asserted, not just expected, because the next lines index both entries.
    ASSERT_EQ(found.size(), 2u);
    // Compares addresses, so the registry must hold these very description objects. Both share one
    // name and namespace, and the second registration must not replace the first or come before
    // it.
    EXPECT_EQ(found[0]->info, &service::webservice::WebServiceSoapInfo());
    EXPECT_EQ(found[1]->info, &service::webservice1::WebServiceSoapInfo());
}

TEST(StartupErrorBox, IsAPlainTextErrorBoxCaptionedWithTheTitle) {
    // The markup in this text would turn bold if the box guessed its format. As plain text the
    // tags are shown as they are.
    const QString text =
        "Settings file \"/x\" cannot be used:\n  - <b>AccountSerial</b> is missing";
    // The box is only built and inspected, never run, so the test does not wait for a user.
    const auto box = app::MakeStartupErrorBox(text);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowTitle(), app::ApplicationTitle());
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

// Runs the real Project1 with these settings and no display at all.
class Project1Process : public ::testing::Test {
  protected:
    QTemporaryDir dir_;

    // Rewrites the same settings.ini at each call and returns its path. The mode is narrowed to
    // the owner because the loader refuses a file with a password that others may access. The file
    // is closed, and so flushed, when the function returns.
    QString Settings(const QByteArray& text) {
        const QString path = dir_.filePath("settings.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    static QByteArray GoodSettings() {
        return "[ServiceSettings]\nAccountSerial=ABC-DEF-123-12345\nAccountPassword=secret\n"
               "ServiceHost=127.0.0.1\nServiceNamespace=http://tempuri.org/\n"
               "FaxDestination=01234567890\n";
    }

    // All three variables must go, since one left over from the tester's desktop would let the
    // program open a window there.
    static QProcessEnvironment Environment(const QString& settings) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("FAX_SETTINGS", settings);
        return environment;
    }

    struct Result {
        QProcess::ExitStatus status;
        int code;
        QString errors;
    };
    // Waits up to 20 seconds and reads the error output only after the end, so it is complete. The
    // exit code means something only together with a normal exit, which is why the status is
    // returned too.
    static Result Run(const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(PROJECT1_PATH, {});
        EXPECT_TRUE(process.waitForFinished(20000));
        return {process.exitStatus(), process.exitCode(),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

// There is no display here either, yet the message is about the settings: they are judged first.
TEST_F(Project1Process, UnusableSettingsEndTheProgramWithAClearMessage) {
    const QString missing = dir_.filePath("missing.ini");
    const Result result = Run(Environment(missing));
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.code, 1);
    EXPECT_THAT(result.errors.toStdString(),
                HasSubstr("Cannot read settings file \"" + missing.toStdString() + "\""));
    EXPECT_THAT(result.errors.toStdString(), HasSubstr("FAX_SETTINGS"));

    const Result incomplete = Run(Environment(Settings("[ServiceSettings]\nAccountPassword=p\n")));
    EXPECT_EQ(incomplete.code, 1);
    EXPECT_THAT(incomplete.errors.toStdString(), HasSubstr("AccountSerial is missing"));
    // The password in this file is p. A lone p would match ordinary words, so the check looks for
    // it with its equals sign.
    EXPECT_THAT(incomplete.errors.toStdString(), ::testing::Not(HasSubstr("=p")));
}

TEST_F(Project1Process, WithoutADisplayItSaysSoInsteadOfCrashing) {
    const Result result = Run(Environment(Settings(GoodSettings())));
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.code, 1);
    EXPECT_THAT(result.errors.toStdString(), HasSubstr("no graphical display was found"));
    EXPECT_THAT(result.errors.toStdString(), HasSubstr("xvfb-run"));
}

// Needs DISPLAY to be set but to lead nowhere, so that the program gets past the check for a
// display and fails at the connection. A local X server has a socket named after its number, so
// the loop skips taken ones: if X7000 exists, 7001 is used and the message must name :7001.
TEST_F(Project1Process, ADisplayThatCannotBeReachedEndsWithAClearMessage) {
    int number = 7000;
    while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
        ++number;
    }
    QProcessEnvironment environment = Environment(Settings(GoodSettings()));
    environment.insert("DISPLAY", QString(":%1").arg(number));
    const Result result = Run(environment);
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.code, 1);
    EXPECT_THAT(
        result.errors.toStdString(),
        HasSubstr(
            QString("cannot open its window on the display \":%1\"").arg(number).toStdString()));
}

TEST_F(Project1Process, WithGoodSettingsTheWindowStaysUp) {
    // Declared before the process, so it is destroyed after it and the display outlasts the
    // program.
    const apptest::PrivateDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment environment = Environment(Settings(GoodSettings()));
    display.Target(environment);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(PROJECT1_PATH, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Shown, not merely running: a start that hangs shows no window.
    EXPECT_TRUE(display.WaitForWindow(QStringLiteral("Form1"), 15000))
        << process.readAllStandardError().toStdString();
    // Still running after 1.5 seconds, so the window was not shown just before an early exit.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    process.kill();
    process.waitForFinished(5000);
}

}  // namespace
