/*
 * Rebuilds the path from left to right in exact, whose names are already those on disk, so each
 * doubtful name can be looked up in a folder that opens. Names without U+FFFD are taken as they
 * are, with no look at the disk.
 */
#include "velmo/diagnostics/QtPathNames.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/PathFiles.h"

#include <QStringList>

namespace velmo {

namespace {

constexpr QChar kReplacement(0xFFFD);

}  // namespace

std::vector<std::pair<QString, QString*>> NamedTexts(QtPathTexts& texts) {
  return {{QStringLiteral("QtPathNotFound"), &texts.notFound},
          {QStringLiteral("QtPathAmbiguous"), &texts.ambiguous}};
}

Result<QString> PathOfQtName(const QString& qtPath, const QtPathTexts& texts) {
  if (!qtPath.contains(kReplacement)) return qtPath;
  // "/music/x" splits into "", "music" and "x"; the empty first name gives the final join its
  // leading '/'.
  const QStringList names = qtPath.split(u'/');
  QStringList exact;
  for (const QString& name : names) {
    if (!name.contains(kReplacement)) {
      exact << name;
      continue;
    }
    // The folder so far, as the system opens it: "" is the root for an absolute path.
    const QString folder = exact.isEmpty() ? QStringLiteral(".") : exact.join(u'/');
    QStringList readAlike;
    for (const QString& entry : EntryNamesIn(folder.isEmpty() ? QStringLiteral("/") : folder))
      if (QString::fromUtf8(PathBytes(entry)) == name) readAlike << entry;
    if (readAlike.isEmpty()) return Failure(texts.notFound.arg(ShownText(qtPath)));
    // Different invalid bytes all read as U+FFFD, so two entries can match one name; the failure
    // lists them rather than choosing.
    if (readAlike.size() > 1) {
      QStringList shown;
      for (const QString& entry : readAlike) shown << ShownText(entry);
      return Failure(texts.ambiguous.arg(ShownText(qtPath), shown.join(QStringLiteral(", "))));
    }
    exact << readAlike.first();
  }
  return exact.join(u'/');
}

}  // namespace velmo
