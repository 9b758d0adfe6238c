#include "app/AppTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace app {

QString TitleFromFileName(const QString& fileName) {
    const QString name = fileName.left(fileName.indexOf(QLatin1Char('.')));
    // The first character may be a surrogate pair; it is kept whole.
    const qsizetype first = name.size() > 1 && name.at(0).isHighSurrogate() ? 2 : 1;
    if (name.size() <= first) {
        return name;
    }
    return name.left(first) + name.mid(first).toLower();
}

QString ApplicationTitle() {
    return TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

}  // namespace app
