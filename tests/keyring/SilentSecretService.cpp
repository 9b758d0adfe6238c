// A Secret Service that never answers: it owns the service's bus name and
// takes every call without a reply, as a daemon stuck on an unlock prompt
// would. run-keyring-tests.sh starts and stops it; it also ends by itself.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVirtualObject>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

class Silent : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    // Taken, never answered: the caller waits for its own time-out.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Silent silent;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "silent-secret-service: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    QTimer::singleShot(std::chrono::minutes(3), &application, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
