#include "AppTestSupport.h"

#include <QApplication>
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
    return settings;
}

}  // namespace apptest
