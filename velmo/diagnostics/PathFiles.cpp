/*
 * Puts each path to the system as its exact bytes, through PathBytes just before the call, and
 * turns names read back into text with PathFromBytes, so a name that is not UTF-8 survives both
 * ways. The questions about a path rest on StatusAt, which asks anew each time, so two answers may
 * describe different moments. Both listings share NamesIn and differ only in the entries they
 * keep.
 */
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace velmo {

QString AbsolutePathOf(const QString& path) {
  if (path.startsWith(u'/')) return path;
  // Given a null buffer, glibc allocates one that fits, hence the free below.
  char* here = ::getcwd(nullptr, 0);
  if (!here) return path;
  const QString folder = PathFromBytes(here);
  std::free(here);
  // In the root the folder already ends in a slash: "a" becomes "/a", not "//a".
  return folder.endsWith(u'/') ? folder + path : folder + u'/' + path;
}

std::optional<struct stat> StatusAt(const QString& path) {
  struct stat status {};
  if (::stat(PathBytes(path).constData(), &status) != 0) return std::nullopt;
  return status;
}

bool ExistsAt(const QString& path) { return StatusAt(path).has_value(); }

bool IsFolderAt(const QString& path) {
  const std::optional<struct stat> status = StatusAt(path);
  return status && S_ISDIR(status->st_mode);
}

bool IsFileAt(const QString& path) {
  const std::optional<struct stat> status = StatusAt(path);
  return status && S_ISREG(status->st_mode);
}

qint64 SizeAt(const QString& path) {
  const std::optional<struct stat> status = StatusAt(path);
  return status && S_ISREG(status->st_mode) ? qint64(status->st_size) : 0;
}

Result<> OpenToRead(QFile& file, const QString& path) {
  const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(SystemText(errno));
  struct stat status {};
  // A read-only open succeeds on a folder, so the descriptor has to be asked what it is.
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {  // QFile's own refusal, in its words
    ::close(fd);
    return Failure(QCoreApplication::translate("QFSFileEngine", "file to open is a directory"));
  }
  // QFile owns the descriptor only once this succeeds; until then each way out closes it here.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return Failure(file.errorString());
  }
  return {};
}

namespace {

// The names in folder (not "." and "..") whose status, links followed, passes keep, by name with
// letter case aside, as QDir::entryList sorts them.
template <typename Keep>
QStringList NamesIn(const QString& folder, Keep keep) {
  QStringList names;
  DIR* dir = ::opendir(PathBytes(folder).constData());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat status {};
    // Links are followed, so a broken one has no status and reaches keep as null: FileNamesIn
    // drops it, EntryNamesIn keeps it.
    const bool found = ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0;
    if (keep(found ? &status : nullptr)) names << PathFromBytes(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int order = a.compare(b, Qt::CaseInsensitive);
    // Names equal but for case, such as "a" and "A", still get a fixed order: "A" first.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

}  // namespace

QStringList FileNamesIn(const QString& folder) {
  return NamesIn(folder, [](const struct stat* status) { return status && S_ISREG(status->st_mode); });
}

QStringList EntryNamesIn(const QString& folder) {
  return NamesIn(folder, [](const struct stat*) { return true; });
}

}  // namespace velmo
