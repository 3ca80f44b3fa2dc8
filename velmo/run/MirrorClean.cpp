#include "velmo/run/MirrorClean.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/engine/PathParts.h"
#include "velmo/run/DestinationPath.h"
#include "velmo/run/EncodeRun.h"
#include "velmo/tags/SourceRecord.h"

#include <QDir>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// A root that has nothing to read is more likely a disk not mounted than a library emptied: every
// MP3 of it would look gone.
Result<> RootReadable(const QString& root) {
  const QByteArray native = PathBytes(root);
  DIR* dir = ::opendir(native.constData());
  if (!dir)
    return Failure(QStringLiteral("%1: %2; no MP3 removed").arg(root, SystemText(errno)));
  bool empty = true;
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  ::closedir(dir);
  if (empty) return Failure(QStringLiteral("%1: the folder is empty; no MP3 removed").arg(root));
  return {};
}

// The source's path when it lies under one of the roots; empty otherwise. A relative record is
// relative to the folder of its root (RecordedSourceName).
QString SourceUnderRoots(const QString& recorded, const QStringList& roots) {
  for (const QString& root : roots) {
    const QString path =
        QDir::cleanPath(QFileInfo(recorded).isAbsolute() ? recorded : FolderOf(root) + u'/' + recorded);
    if (path.startsWith(WithSlash(root))) return path;
  }
  return QString();
}

bool IsRegularMp3(const QString& path) {
  struct stat info {};
  return path.endsWith(kMp3Extension, Qt::CaseInsensitive) &&
         ::lstat(PathBytes(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Every file below folder, hidden ones too, by the bytes of its name. Links to folders are not
// followed: nothing outside the destination is looked at.
void FilesBelow(const QString& folder, QStringList& files) {
  DIR* dir = ::opendir(PathBytes(folder).constData());
  if (!dir) return;
  QStringList folders;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(info.st_mode) ? folders : files) << WithSlash(folder) + PathFromBytes(entry->d_name);
  }
  ::closedir(dir);
  for (const QString& below : folders) FilesBelow(below, files);
}

}  // namespace

Result<QList<GoneSourceMp3>> Mp3sOfGoneSources(const QString& destination, const QStringList& roots, bool force,
                                               const QSet<QString>& movingAway) {
  QStringList cleanRoots;
  for (const QString& root : roots) {
    if (const Result<> readable = RootReadable(root); !readable) return readable.failure();
    cleanRoots << QDir::cleanPath(root);
  }
  QList<GoneSourceMp3> gone;
  int mp3s = 0;
  QStringList found;
  FilesBelow(destination, found);
  for (const QString& path : found) {
    if (!IsRegularMp3(path)) continue;
    ++mp3s;
    const std::optional<SourceRecord> record = ReadSourceRecord(path);
    if (!record || movingAway.contains(path)) continue;  // not Velmo's, or not gone for long
    const QString source = SourceUnderRoots(record->source, cleanRoots);
    if (!source.isEmpty() && SourceIsGone(source)) gone.append({path, source, *record});
  }
  std::sort(gone.begin(), gone.end(), [](const GoneSourceMp3& a, const GoneSourceMp3& b) { return a.mp3 < b.mp3; });
  const bool tooMany = gone.size() > kMostRemovedUnforced || qsizetype(gone.size()) * 10 > mp3s;
  if (tooMany && !force)
    return Failure(QStringLiteral("%1: %2 of %3 MP3 files have no source any more; none removed (--force removes them)")
                       .arg(destination)
                       .arg(gone.size())
                       .arg(mp3s));
  return gone;
}

Result<> RemoveMirrorMp3s(const QString& destination, const QList<GoneSourceMp3>& mp3s,
                          const std::function<void(const GoneSourceMp3&)>& onRemoved) {
  const QString top = WithSlash(QDir::cleanPath(destination));
  for (const GoneSourceMp3& gone : mp3s) {
    const QString& mp3 = gone.mp3;
    if (::unlink(PathBytes(mp3).constData()) != 0 && errno != ENOENT)
      return Failure(QStringLiteral("Cannot remove %1: %2").arg(mp3, SystemText(errno)));
    onRemoved(gone);
    // rmdir takes only an empty folder: one with other files in it stays, and so do its parents.
    for (QString folder = FolderOf(mp3); WithSlash(folder) != top && folder.startsWith(top);
         folder = FolderOf(folder))
      if (::rmdir(PathBytes(folder).constData()) != 0) break;
  }
  return {};
}

Result<> CleanMirror(const RunOptions& options, const std::function<void(const GoneSourceMp3&)>& onRemoved) {
  if (options.DestinationFolder.isEmpty()) return {};
  const Result<QList<GoneSourceMp3>> gone = Mp3sOfGoneSources(options.DestinationFolder, options.MirrorRoots, options.Force);
  if (!gone) return gone.failure();
  return RemoveMirrorMp3s(options.DestinationFolder, *gone, onRemoved);
}

}  // namespace velmo
