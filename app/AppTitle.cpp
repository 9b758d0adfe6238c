/*
 * Takes the last component of the executable's path as UTF-8 and lets TitleFromFileName make the
 * title.
 */
#include "app/AppTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "appcore/SendNotice.h"

namespace app {

QString ApplicationTitle() {
    const QByteArray name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    return QString::fromStdString(TitleFromFileName(name.toStdString()));
}

}  // namespace app
