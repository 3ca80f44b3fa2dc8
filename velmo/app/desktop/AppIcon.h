#pragma once
// The program's icon, for the application and its windows: the theme's "velmo" icon where the
// desktop installed one, else the copy built into the program.

#include <QIcon>

namespace velmo {

QIcon AppIcon();

}  // namespace velmo
