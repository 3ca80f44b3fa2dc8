/*
 * Builds the icon anew at each call; nothing is cached here.
 */
#include "velmo/app/desktop/AppIcon.h"

namespace velmo {

QIcon AppIcon() { return QIcon::fromTheme(QStringLiteral("velmo"), QIcon(QStringLiteral(":/velmo/velmo.svg"))); }

}  // namespace velmo
