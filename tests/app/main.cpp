// The window tests need one application object for the whole run. They use
// the offscreen platform unless one is chosen, so no window ever shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Each run journals its sends to a file of its own, never the user's.
    const QTemporaryDir journalDir;
    if (qEnvironmentVariableIsEmpty("FAX_JOURNAL")) {
        qputenv("FAX_JOURNAL", journalDir.filePath("journal.sqlite3").toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
