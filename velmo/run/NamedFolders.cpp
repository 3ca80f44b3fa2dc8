#include "velmo/run/NamedFolders.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/engine/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace velmo {
namespace {

bool IsBelow(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
  return path.startsWith(prefix) && path.size() > prefix.size();
}

}  // namespace

bool MakeNamedFolders(const QString& source, const QString& destination, const QString& base, QStringList* made) {
  const QString folder = QFileInfo(destination).path();
  QString from = QFileInfo(source).path();
  if (IsBelow(folder, base))
    from = base;
  else if (folder != from && !IsBelow(folder, from))
    return false;
  const auto note = [made](const QString& path, bool created) {
    if (created && made) made->append(path);
  };
  bool created = false;
  // The base one level deep, as the job would make it: a missing parent is reported by the job.
  if (!MakeFolder(from, &created)) return false;
  note(from, created);
  // Then each folder below it, down to the destination's own.
  const QStringList levels = QDir(from).relativeFilePath(folder).split(u'/', Qt::SkipEmptyParts);
  QString level = from;
  for (qsizetype step = 0; step + 1 < levels.size(); ++step) {
    if (levels[step] == u'.') continue;
    level += u'/' + levels[step];
    if (!MakeFolder(level, &created)) return false;
    note(level, created);
  }
  if (!EnsureDestinationFolder(destination, &created)) return false;
  note(folder, created);
  return IsFolderAt(folder);
}

void RemoveMadeFolders(const QStringList& made) {
  for (auto folder = made.crbegin(); folder != made.crend(); ++folder)
    // rmdir refuses a folder that is not empty, whoever filled it.
    if (::rmdir(PathBytes(*folder).constData()) != 0) return;
}

}  // namespace velmo
