#pragma once
// The application's title, which captions the message and error boxes.

#include <QString>

namespace app {

/// The title for an executable file name: the name cut at its first full
/// stop, its first character kept as it is and every later one in lower case.
/// "PROJECT1.EXE" gives "Project1", "my.app.bin" gives "my".
QString TitleFromFileName(const QString& fileName);

/// The running program's title, from the executable's own file name.
/// Needs the application object.
QString ApplicationTitle();

}  // namespace app
