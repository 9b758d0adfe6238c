#include "keyring/PasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace keyring {
namespace {

// Qt's containers share and reallocate; the buffer in hand is what can be wiped.
void Wipe(QByteArray& bytes) noexcept {
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        bytes.clear();  // another copy still owns the bytes; drop our share
        return;
    }
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}
void Wipe(QString& text) noexcept {
    if (!text.isEmpty() && text.isDetached()) {
        explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

// A program without a Qt application (faxsend) gets one for its remaining
// life: QtKeychain answers through Qt's event loop and D-Bus, which need one.
// It is never destroyed, as a job that timed out may still answer into it.
void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "faxclient";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // NOLINT: lives until the process ends
}

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Seconds(std::chrono::milliseconds wait) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return whole >= 1 ? std::to_string(whole) + (whole == 1 ? " second" : " seconds")
                      : std::to_string(wait.count()) + " ms";
}

// What a finished job means for the user. QtKeychain's own text names the
// cause (D-Bus, the daemon); it never holds the password.
Answer Classify(QKeychain::Error error, const QString& detail) {
    Answer answer;
    const std::string said = detail.isEmpty() ? std::string() : ": " + detail.toStdString();
    switch (error) {
        case QKeychain::NoError:
            answer.status = Status::Ok;
            break;
        case QKeychain::EntryNotFound:
            answer.status = Status::NotFound;
            answer.what = "the desktop keyring holds no password for this account";
            answer.fix = "enter the password in the settings dialog (Project1, Ctrl+,)";
            break;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            answer.status = Status::Failed;
            answer.what = "the desktop keyring refused access to the password" + said;
            answer.fix = "unlock the keyring and allow access, then try again";
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            answer.status = Status::NoKeyring;
            answer.what = "no desktop keyring (Secret Service) could be reached" + said;
            answer.fix =
                "start the desktop's keyring (for example gnome-keyring-daemon), or keep "
                "AccountPassword in the settings file";
            break;
        case QKeychain::CouldNotDeleteEntry:
        case QKeychain::OtherError:
        default:
            // libsecret reports a bus that cannot be reached, a missing
            // service and a locked collection alike; its text tells which.
            answer.status = Status::Failed;
            answer.what = "the desktop keyring could not be used" + said;
            answer.fix =
                "make sure the desktop's keyring (Secret Service) runs and is unlocked, then try "
                "again, or keep AccountPassword in the settings file";
            break;
    }
    return answer;
}

// Starts the job and runs the event loop until it finishes or the wait is
// over. `collect` reads the finished job's result before it deletes itself.
// A job that does not answer in time is left to finish and delete itself:
// QtKeychain offers no way to cancel one.
Answer Run(QKeychain::Job* job, std::chrono::milliseconds wait,
           const std::function<void(QKeychain::Job&, Answer&)>& collect) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a plain-text file of QtKeychain's own
    Answer answer;
    bool finished = false;
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* ended) {
            finished = true;
            answer = Classify(ended->error(), ended->errorString());
            if (answer) {
                collect(*ended, answer);
            }
            loop.quit();
        });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(wait);
    job->start();
    // The user's clicks and keys wait: a second OK must not start a second
    // job while this one runs.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(done);
    if (!finished) {
        answer = Answer{};
        answer.status = Status::Failed;
        answer.what = "the desktop keyring did not answer within " + Seconds(wait);
        answer.fix = "it may be locked and waiting for its password: unlock it, then try again";
    }
    return answer;
}

// True when the Secret Service's default collection says it is locked. A
// lookup in a locked collection whose unlock prompt nobody answers comes
// back from libsecret as "not found", so a miss is checked with this.
bool DefaultCollectionLocked(std::chrono::milliseconds wait) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, static_cast<int>(wait.count()));
    return reply.isValid() && reply.value().variant().toBool();
}

Answer Locked() {
    Answer answer;
    answer.status = Status::Failed;
    answer.what = "the desktop keyring is locked";
    answer.fix = "unlock it (for example in the desktop's Passwords and Keys), then try again";
    return answer;
}

// The lookup itself; a miss is a miss, locked or not.
Answer Lookup(std::string_view serial, std::string_view host, std::chrono::milliseconds wait) {
    EnsureApplication();
    auto* job = new QKeychain::ReadPasswordJob(FromView(kServiceName));
    job->setKey(FromView(EntryName(serial, host)));
    return Run(job, wait, [](QKeychain::Job& ended, Answer& found) {
        QString text = static_cast<QKeychain::ReadPasswordJob&>(ended).textData();
        QByteArray bytes = text.toUtf8();
        Wipe(text);
        found.password = fax::Secret(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        Wipe(bytes);
    });
}

}  // namespace

std::string EntryName(std::string_view serial, std::string_view host) {
    std::string name(serial);
    name += '@';
    name += host;
    return name;
}

Answer PasswordStore::Read(std::string_view serial, std::string_view host) const {
    Answer answer = Lookup(serial, host, wait_);
    if (answer.status == Status::NotFound &&
        DefaultCollectionLocked(std::min(wait_, std::chrono::milliseconds(5000)))) {
        return Locked();
    }
    return answer;
}

Answer PasswordStore::Write(std::string_view serial, std::string_view host,
                            const fax::Secret& password) const {
    EnsureApplication();
    auto* job = new QKeychain::WritePasswordJob(FromView(kServiceName));
    job->setKey(FromView(EntryName(serial, host)));
    // Stored as text, so the desktop's password manager shows it as one.
    QString text =
        QString::fromUtf8(password.Reveal().data(), static_cast<qsizetype>(password.size()));
    job->setTextData(text);
    Wipe(text);
    return Run(job, wait_, [](QKeychain::Job&, Answer&) {});
}

Answer PasswordStore::Remove(std::string_view serial, std::string_view host) const {
    EnsureApplication();
    auto* job = new QKeychain::DeletePasswordJob(FromView(kServiceName));
    job->setKey(FromView(EntryName(serial, host)));
    return Run(job, wait_, [](QKeychain::Job&, Answer&) {});
}

bool PasswordStore::Available() const {
    // A short look: the dialog asks this before it shows.
    // A locked keyring counts: writing to it asks the user to unlock it.
    const Answer answer = Lookup("faxclient-probe", "keyring.invalid",
                                 std::min(wait_, std::chrono::milliseconds(5000)));
    return answer.status == Status::Ok || answer.status == Status::NotFound;
}

}  // namespace keyring
