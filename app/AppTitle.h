#pragma once
// The application's title, which captions the message and error boxes.

#include <QString>

namespace app {

/// The running program's title, from the executable's own file name by
/// app::TitleFromFileName. Needs the application object.
QString ApplicationTitle();

}  // namespace app
