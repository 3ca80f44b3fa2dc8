#include "velmo/run/NamedFolders.h"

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
  if (!QFileInfo(from).isDir() && !QDir().mkdir(from)) return false;
  return QDir(from).mkpath(QDir(from).relativeFilePath(folder));
}

}  // namespace velmo
