#include "velmo/run/NamedFolders.h"

#include "velmo/engine/OutputFile.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {
namespace {

bool IsBelow(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
  return path.startsWith(prefix) && path.size() > prefix.size();
}

}  // namespace

bool MakeNamedFolders(const QString& source, const QString& destination, const QString& base) {
  const QString folder = QFileInfo(destination).path();
  QString from = QFileInfo(source).path();
  if (IsBelow(folder, base))
    from = base;
  else if (folder != from && !IsBelow(folder, from))
    return false;
  // The base one level deep, as the job would make it: a missing parent is reported by the job.
  if (!MakeFolder(from)) return false;
  // Then each folder below it, down to the destination's own.
  const QStringList levels = QDir(from).relativeFilePath(folder).split(u'/', Qt::SkipEmptyParts);
  QString made = from;
  for (qsizetype level = 0; level + 1 < levels.size(); ++level) {
    if (levels[level] == u'.') continue;
    made += u'/' + levels[level];
    if (!MakeFolder(made)) return false;
  }
  return EnsureDestinationFolder(destination) && QFileInfo(folder).isDir();
}

}  // namespace velmo
