#include "velmo/app/core/FolderScan.h"
#include "velmo/diagnostics/PathFiles.h"

#include "velmo/app/core/JobListModel.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/Wildcard.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace velmo {
namespace {


// One scan's walk over the folders; remembers the folders entered so that links cannot loop.
class FolderWalk {
 public:
  FolderWalk(const QStringList& patterns, FoundFiles& found, bool recursive, const FoundCallback& onFound,
             FolderLinks links)
      : patterns_(patterns), found_(found), recursive_(recursive), onFound_(onFound), links_(links) {}

  // folder: without a trailing '/', so the root is the empty text and paths below it read "/name".
  void Scan(const QString& folder) {
    for (const Entry& entry : ReadEntries(folder)) {
      const QString path = folder + u'/' + entry.name;
      if (entry.isFolder && recursive_) Scan(path);
      bool matched = false;
      for (const QString& pattern : patterns_) {
        if (!MatchesScanPattern(pattern, entry.name)) continue;
        matched = true;
        if (found_.append(path) && onFound_) onFound_(found_.size());
      }
      if (!matched && !entry.isFolder) found_.passOver(path);
    }
  }

 private:
  struct Entry {
    QString name;
    bool isFolder;
  };

  // The folder's files and folders in name order; nothing when it
  // cannot be read or was entered before. The listing is closed before anything below it is
  // entered, so a deep tree does not hold one open folder per level.
  std::vector<Entry> ReadEntries(const QString& folder) {
    std::vector<Entry> entries;
    DIR* dir = opendir(PathBytes(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
    if (!dir) return entries;
    struct stat info{};
    if (fstat(dirfd(dir), &info) != 0 || !entered_.insert({info.st_dev, info.st_ino}).second) {
      closedir(dir);
      return entries;
    }
    while (const dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
        // Links and file systems that do not tell the type: look at what the entry leads to.
        bool isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
          if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
          isLink = S_ISLNK(info.st_mode);
        }
        if (fstatat(dirfd(dir), name, &info, 0) != 0) continue;
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
        isFolder = S_ISDIR(info.st_mode);
        if (isFolder && isLink && links_ == FolderLinks::Skip) continue;
      }
      entries.push_back({PathFromBytes(name), isFolder});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [this](const Entry& a, const Entry& b) { return nameOrder_(a.name, b.name); });
    return entries;
  }

  const QStringList& patterns_;
  FoundFiles& found_;
  const bool recursive_;
  const FoundCallback& onFound_;
  const FolderLinks links_;
  std::set<std::pair<dev_t, ino_t>> entered_;
  const NameOrderLess nameOrder_;
};

}  // namespace

// The user's language orders the names; the C locale (no language set) has no collation of its
// own and compares code units, digits and case included, so English rules stand in for it.
static QLocale CollationLocale() {
  const QLocale locale;
  return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

NameOrderLess::NameOrderLess() : collator_(std::make_unique<QCollator>(CollationLocale())) {
  collator_->setNumericMode(true);
  collator_->setCaseSensitivity(Qt::CaseInsensitive);
}

NameOrderLess::~NameOrderLess() = default;

bool NameOrderLess::operator()(const QString& a, const QString& b) const {
  const int order = collator_->compare(a, b);
  return order != 0 ? order < 0 : a < b;
}

QStringList NotAudioFiles(const QStringList& passedOver, bool wmaAvailable) {
  QStringList notAudio;
  for (const QString& path : passedOver)
    if (!IsMp3Name(QFileInfo(path).fileName()) && IsNotAudio(path, wmaAvailable)) notAudio << path;
  return notAudio;
}

QStringList Mp3Files(const QStringList& passedOver) {
  QStringList mp3s;
  for (const QString& path : passedOver)
    if (IsMp3Name(QFileInfo(path).fileName())) mp3s << path;
  return mp3s;
}

int CountNotAudio(const QStringList& passedOver, bool wmaAvailable) {
  return int(NotAudioFiles(passedOver, wmaAvailable).size());
}

QString ScanRoot(const QString& folder) { return QDir::cleanPath(AbsolutePathOf(folder)); }

bool FoundFiles::contains(const QString& path) const { return known_.contains(path); }

bool FoundFiles::append(const QString& path) {
  if (known_.contains(path)) return false;
  known_.insert(path);
  paths_ << path;
  return true;
}

void ScanFolder(const QString& folder, const QStringList& patterns, FoundFiles& found, bool recursive,
                const FoundCallback& onFound, FolderLinks links) {
  if (folder.isEmpty()) return;  // no folder, not the root
  QString base = folder;
  while (base.endsWith(u'/')) base.chop(1);
  FolderWalk(patterns, found, recursive, onFound, links).Scan(base);
}

ListedPaths::ListedPaths(const JobListModel& rows) {
  paths_.reserve(rows.rowCount());
  for (int row = 0; row < rows.rowCount(); ++row) {
    QString folder = rows.Cell(row, PathColumn);
    if (folder.endsWith(u'/')) folder.chop(1);
    paths_.insert(folder + u'/' + rows.Cell(row, NameColumn));
  }
}

bool ListedPaths::contains(const QString& path) const { return paths_.contains(path); }

bool IsFileListed(const QString& path, const ListedPaths& rows) { return rows.contains(path); }

}  // namespace velmo
