// The 传真记录 window's time to first paint over a journal: from the start
// of its construction (the rows read) to the end of the table's first paint,
// and the same after a scroll to the end. Prints milliseconds; run by
// bench/journal-window-bench.sh. Usage: journal_window_bench FILE

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>

#include "app/JournalWindow.h"

namespace {

// Notes when the watched widget has painted.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: journal_window_bench FILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    QElapsedTimer clock;
    clock.start();
    app::JournalWindow window(argv[1], {});
    const qint64 built = clock.elapsed();
    PaintWatch watch;
    window.Table->viewport()->installEventFilter(&watch);
    window.show();
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const qint64 firstPaint = clock.elapsed();
    watch.painted = false;
    QElapsedTimer scroll;
    scroll.start();
    window.Table->verticalScrollBar()->setValue(window.Table->verticalScrollBar()->maximum());
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::printf("rows %d: rows read %lld ms, first paint %lld ms, scroll to the end %lld ms\n",
                window.Rows().rowCount(), static_cast<long long>(built),
                static_cast<long long>(firstPaint), static_cast<long long>(scroll.elapsed()));
    return 0;
}
