/*
 * Copies the files that match the user's globs from the jobs' source folders to the folders of
 * their MP3s, or just lists them. Both entry points turn the globs into patterns, visit each
 * source folder once and choose names through the same helper, so their rules on folders and names
 * have to change together. The copying one then makes the destination folder, compares file times
 * and gathers failures as it goes on.
 */
#include "velmo/run/CompanionFiles.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/engine/FileCopy.h"
#include "velmo/engine/OutputFile.h"
#include "velmo/engine/PathParts.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/run/NamedFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <sys/stat.h>

namespace velmo {
namespace {

bool Matches(const QString& name, const QList<QRegularExpression>& globs) {
  for (const QRegularExpression& glob : globs)
    if (glob.match(ShownText(name)).hasMatch()) return true;  // regular expressions read no escaped byte
  return false;
}

// Whole milliseconds are compared within a second: 1,999,999 and 1,000,000 nanoseconds both give
// 1, so neither is earlier. A copy whose time was stored more coarsely than that can still look
// older.
bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec / 1000000 < b.tv_nsec / 1000000;
}

// Missing at the destination, or older than the file there is made from (to the millisecond).
bool NeedsCopy(const QString& from, const QString& to) {
  // A source whose status cannot be read does not count as newer, so an existing copy stays. With
  // nothing at the destination the answer is yes whatever the source's state, and CopyFile reports
  // a source it cannot open.
  const std::optional<struct stat> there = StatusAt(to);
  const std::optional<struct stat> source = StatusAt(from);
  return !there || (source && Earlier(there->st_mtim, source->st_mtim));
}

Result<> CopyFile(const QString& from, const QString& to, const QString& destinationFolder) {
  QFile source;
  if (const Result<> opened = OpenToRead(source, from); !opened)
    return Failure(QStringLiteral("%1: %2").arg(from, opened.reason()));
  struct stat status {};
  // The copy is created with its source's mode; if that cannot be read, the default mode is used
  // and the copy still goes ahead.
  const unsigned mode = ::stat(PathBytes(from).constData(), &status) == 0 ? unsigned(status.st_mode)
                                                                                : OutputFile::kAnyoneMayReadAndWrite;
  Result<std::unique_ptr<OutputFile>> output = OutputFile::Create(to, mode, destinationFolder);
  if (!output) return output.failure();
  const CopyEnd copied = CopyBytes(source.handle(), (*output)->fd());
  if (copied.kind == CopyEnd::ReadFailed) return Failure(QStringLiteral("%1: %2").arg(from, SystemText(copied.error)));
  if (copied.kind == CopyEnd::WriteFailed) return Failure(QStringLiteral("Cannot write %1").arg(to));
  // Reached only after a full copy: the returns above leave without committing, so a partly
  // written file never takes the companion's name.
  return (*output)->Commit();
}

}  // namespace

// "*.jpg, , *.pdf" gives two globs. Text of only commas and spaces gives none, and with an empty
// list both functions below return at once.
QStringList CopyGlobs(const QString& text) {
  QStringList globs;
  for (const QString& part : text.split(u',')) {
    const QString glob = part.trimmed();
    if (!glob.isEmpty()) globs << glob;
  }
  return globs;
}

namespace {

// The converted wildcard is anchored to the whole name: "*.jpg" matches "Cover.JPG" but not
// "cover.jpg.txt".
QList<QRegularExpression> PatternsOf(const QStringList& globs) {
  QList<QRegularExpression> patterns;
  for (const QString& glob : globs)
    patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob),
                                   QRegularExpression::CaseInsensitiveOption);
  return patterns;
}

// The names of the files in folder that a run copies beside its MP3s: those matching the patterns
// that no scan takes as a source.
QStringList CompanionNamesIn(const QString& folder, const QList<QRegularExpression>& patterns, bool wmaSupported) {
  QStringList names;
  for (const QString& name : FileNamesIn(folder))
    if (Matches(name, patterns) && !ScanTakes(name, wmaSupported)) names << name;
  return names;
}

}  // namespace

QSet<QString> CompanionFilesOf(const QList<JobRecord>& jobs, const QStringList& globs, bool wmaSupported) {
  QSet<QString> companions;
  if (globs.isEmpty()) return companions;
  const QList<QRegularExpression> patterns = PatternsOf(globs);
  QSet<QString> done;
  for (const JobRecord& job : jobs) {
    const QString from = FolderOf(job.Source);
    if (done.contains(from)) continue;
    // Marked before the destination is looked at, so the folder's first job decides: if its MP3
    // goes beside the source, a later job from there to another folder adds no companions.
    done.insert(from);
    if (QDir::cleanPath(from) == QDir::cleanPath(FolderOf(job.Destination))) continue;
    for (const QString& name : CompanionNamesIn(from, patterns, wmaSupported))
      companions.insert(QDir(from).filePath(name));
  }
  return companions;
}

CompanionCopies CopyCompanionFiles(const QList<JobRecord>& jobs, const QStringList& globs,
                                   const QString& destinationFolder, bool wmaSupported) {
  CompanionCopies copies;
  if (globs.isEmpty()) return copies;
  const QList<QRegularExpression> patterns = PatternsOf(globs);
  QSet<QString> done;
  for (const JobRecord& job : jobs) {
    const QString from = FolderOf(job.Source);
    const QString to = FolderOf(job.Destination);
    if (done.contains(from)) continue;
    done.insert(from);
    if (QDir::cleanPath(from) == QDir::cleanPath(to)) continue;  // beside the sources: they are there
    // The MP3s' folder, made as their job makes it: the named folders below the destination folder,
    // or (for MP3s that go into it directly) the destination folder itself.
    if (!MakeNamedFolders(job.Source, job.Destination, destinationFolder) && !EnsureDestinationFolder(job.Destination))
      continue;
    for (const QString& name : CompanionNamesIn(from, patterns, wmaSupported)) {
      const QString path = QDir(from).filePath(name);
      const QString target = QDir(to).filePath(name);
      // Also covers one folder reached by two different paths, which the text comparison above
      // lets through: the file is then compared with itself, is not older, and is not copied onto
      // itself.
      if (!NeedsCopy(path, target)) continue;
      if (const Result<> copied = CopyFile(path, target, destinationFolder); copied)
        copies.copied << CompanionCopy{path, target};
      else
        copies.failures << copied.reason();
    }
  }
  return copies;
}

}  // namespace velmo
