#pragma once
// The exact path behind a path that Qt's own file classes hand in (the folder tree's selection, the
// file dialog's choice). Qt reads a name's bytes as UTF-8 and puts U+FFFD for those that are not, so
// such a path names nothing on disk; each of its names holding U+FFFD is looked up again among its
// folder's names, listed by their bytes (velmo/diagnostics/PathBytes.h).

#include "velmo/diagnostics/Result.h"

#include <QString>
#include <utility>
#include <vector>

namespace velmo {

// What a failed look-up tells the user; %1 is the path as Qt gave it, shown by ShownText. The names
// in quotes are the language file's stored variables.
struct QtPathTexts {
  // "QtPathNotFound": no name in the folder reads as Qt read it.
  QString notFound = QStringLiteral("Not found: %1");
  // "QtPathAmbiguous": several names read alike; %2 lists them as ShownText writes them.
  QString ambiguous = QStringLiteral("%1 may be any of several names that read alike: %2");
};

// Each text with its stored variable's name, as the language file's loader takes them.
std::vector<std::pair<QString, QString*>> NamedTexts(QtPathTexts& texts);

// qtPath with each name that holds U+FFFD replaced by the one name of its folder whose bytes Qt
// reads as that name (as PathFromBytes gives it); a path without U+FFFD unchanged. Fails when no
// name or more than one reads so.
Result<QString> PathOfQtName(const QString& qtPath, const QtPathTexts& texts);

}  // namespace velmo
