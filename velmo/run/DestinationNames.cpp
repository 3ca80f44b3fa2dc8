#include "velmo/run/DestinationNames.h"

#include <QDir>
#include <QSet>

namespace velmo {
namespace {

QString Numbered(const QString& path, int number) {
  const QString mark = QStringLiteral(" (%1)").arg(number);
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  // Before the extension of the file name; a name without one gets the mark at its end.
  if (dot > slash + 1) return path.left(dot) + mark + path.mid(dot);
  return path + mark;
}

}  // namespace

QStringList DistinctDestinations(const QStringList& destinations) {
  QSet<QString> named;  // every destination the rows ask for: a numbered name must not take one
  for (const QString& destination : destinations) named.insert(QDir::cleanPath(destination));
  QSet<QString> taken;
  QStringList result;
  for (const QString& destination : destinations) {
    const QString cleaned = QDir::cleanPath(destination);
    if (!taken.contains(cleaned)) {
      taken.insert(cleaned);
      result << destination;
      continue;
    }
    QString candidate;
    for (int number = 2;; ++number) {
      candidate = Numbered(cleaned, number);
      if (!taken.contains(candidate) && !named.contains(candidate)) break;
    }
    taken.insert(candidate);
    result << candidate;
  }
  return result;
}

}  // namespace velmo
