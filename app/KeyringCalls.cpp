#include "app/KeyringCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <thread>

namespace app {

void WhilePainting(const std::function<void()>& call) {
    if (QCoreApplication::instance() == nullptr) {
        call();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done = false;
    // Joined below: the loop and `call` outlive the thread. A quit posted
    // before the loop runs is delivered once it does.
    std::thread worker([&] {
        call();
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
}

}  // namespace app
