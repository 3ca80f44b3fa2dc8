#include "velmo/run/DestinationNames.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/run/DestinationPath.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace velmo {

QString NumberedName(const QString& path, int number) {
  const QString mark = QStringLiteral(" (%1)").arg(number);
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString folder = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  // Before the extension of the file name; a name without one gets the mark at its end.
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  const int room = kMaxNameBytes - int(mark.size() + PathBytes(extension).size());
  return folder + CutToBytes(stem, room) + mark + extension;
}

DistinctDestinationList DistinctDestinations(const QStringList& sources, const QStringList& destinations) {
  DistinctDestinationList result;
  result.destinations.reserve(destinations.size());
  result.repeatOf.reserve(destinations.size());

  QSet<QString> named;  // every destination the jobs ask for: a numbered name must not take one
  named.reserve(destinations.size());
  for (const QString& destination : destinations) named.insert(QDir::cleanPath(destination));

  QHash<QString, qsizetype> repeats;  // source + destination -> the job that writes it
  QHash<QString, int> nextNumber;     // asked-for destination -> the number to try next
  QSet<QString> taken;
  repeats.reserve(destinations.size());
  taken.reserve(destinations.size());

  for (qsizetype job = 0; job < destinations.size(); ++job) {
    const QString& destination = destinations[job];
    const QString cleaned = QDir::cleanPath(destination);
    const QString source = job < sources.size() ? QDir::cleanPath(sources[job]) : QString();
    const QString pair = source + QChar(0) + cleaned;

    if (const auto repeat = repeats.constFind(pair); repeat != repeats.constEnd()) {
      result.destinations << result.destinations[*repeat];
      result.repeatOf << *repeat;
      continue;
    }
    result.repeatOf << -1;
    repeats.insert(pair, job);
    if (!taken.contains(cleaned)) {
      taken.insert(cleaned);
      result.destinations << destination;
      continue;
    }
    // Numbers below nextNumber are taken or asked for already, and stay so: each name is tried once.
    auto next = nextNumber.find(cleaned);
    if (next == nextNumber.end()) next = nextNumber.insert(cleaned, 2);
    int& number = next.value();
    QString candidate = NumberedName(cleaned, number);
    while (taken.contains(candidate) || named.contains(candidate)) candidate = NumberedName(cleaned, ++number);
    ++number;
    taken.insert(candidate);
    result.destinations << candidate;
  }
  return result;
}

}  // namespace velmo
