#include "AppTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QInputMethodEvent>
#include <QTest>

namespace apptest {

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{caption \"" << shown.caption.toStdString() << "\", text \""
         << shown.text.toStdString() << "\"}";
}

app::Dialogs DialogRecorder::Dialogs() {
    app::Dialogs dialogs;
    dialogs.chooseFile = [this](QWidget* parent, const QString& filter) {
        parents.push_back(parent);
        filters.push_back(filter);
        return fileAnswer;
    };
    dialogs.showMessage = [this](const QString& caption, const QString& text) {
        messages.push_back({caption, text});
    };
    dialogs.showError = [this](const QString& caption, const QString& text) {
        errors.push_back({caption, text});
    };
    dialogs.editSettings = [this](QWidget* parent, const fax::ServiceSettings& current) {
        parents.push_back(parent);
        settingsShown.push_back(current);
        return settingsAnswer;
    };
    return dialogs;
}

ModalCatcher::ModalCatcher(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        timer_.stop();
        ++caught_;
        answer_(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal);
            dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    });
    timer_.start();
}

void Type(QWidget* widget, const QString& text) {
    qsizetype start = 0;
    while (start < text.size()) {
        const bool ascii = text.at(start).unicode() < 0x80;
        qsizetype end = start;
        while (end < text.size() && (text.at(end).unicode() < 0x80) == ascii) {
            ++end;
        }
        const QString run = text.mid(start, end - start);
        if (ascii) {
            QTest::keyClicks(widget, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            QCoreApplication::sendEvent(widget, &commit);
        }
        start = end;
    }
}

fax::ServiceSettings TestSettings() {
    fax::ServiceSettings settings;
    settings.AccountSerial = "ABC-DEF-123-12345";
    settings.AccountPassword = "secret";
    settings.ServiceHost = "127.0.0.1";
    settings.ServiceNamespace = "http://tempuri.org/";
    settings.FaxDestination = "01234567890";
    // Tests that send one document again are about other things; the
    // duplicate tests turn the guard on.
    settings.DuplicateWindowHours = 0;
    return settings;
}

PrivateDisplay::PrivateDisplay() {
    // Xvfb picks a free display number and writes it to the given descriptor.
    server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "800x600x24",
                                           "-nolisten", "tcp", "-noreset"});
    if (!server_.waitForStarted(10000)) {
        return;
    }
    QByteArray number;
    const QDeadlineTimer deadline(20000);
    while (!number.contains('\n') && !deadline.hasExpired() &&
           server_.state() == QProcess::Running) {
        server_.waitForReadyRead(200);
        number += server_.readAllStandardOutput();
    }
    if (number.contains('\n')) {
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
}

PrivateDisplay::~PrivateDisplay() {
    // Asked to end, Xvfb removes its lock file and socket. Killed, it leaves
    // them stale, and two servers starting at once can both take over a
    // stale display number: one test's program then reaches the other's
    // server, or none.
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

bool PrivateDisplay::WaitForWindow(const QString& title, int milliseconds) const {
    if (name_.isEmpty()) {
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    const auto shown = [&] {
        QProcess look;
        look.setProcessEnvironment(environment);
        look.start(QStringLiteral("xwininfo"), {"-display", name_, "-name", title});
        return look.waitForFinished(5000) && look.exitCode() == 0 &&
               look.readAllStandardOutput().contains("Map State: IsViewable");
    };
    return QTest::qWaitFor(shown, milliseconds);
}

void PrivateDisplay::Target(QProcessEnvironment& environment) const {
    environment.insert("DISPLAY", name_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Under AddressSanitizer: libxkbcommon-x11 strndup()s a buffer that has
    // no NUL within its length, which is allowed but which the strict string
    // checks report as an overflow in a library we do not build.
    if (const QString options = environment.value("ASAN_OPTIONS"); !options.isEmpty()) {
        environment.insert("ASAN_OPTIONS", options + ":strict_string_checks=0");
    }
}

}  // namespace apptest
