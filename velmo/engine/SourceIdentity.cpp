/*
 * Takes a file's identity from stat data and compares it with the one recorded when the file was
 * opened. Device and inode decide whether it is the same file, size and modification time whether
 * it was altered. Identities come from a descriptor, from a path, or from a name looked up in a
 * folder that was opened step by step from a root. Deletion uses the last way and removes the name
 * through the same folder descriptor it was looked up in.
 */
#include "velmo/engine/SourceIdentity.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/engine/FolderBelowRoot.h"
#include "velmo/engine/PathParts.h"

#include <QFile>
#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

SourceIdentity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_mode};
}

Result<> TheSameFile(const SourceIdentity& now, const SourceIdentity& opened) {
  if (!now.sameFile(opened)) return Failure(QStringLiteral("it was replaced by another file while it was read"));
  return {};
}

// The file at path as it is now, its folder held open from root down and never reached through a
// link, so that a folder on the way swapped for a link since the scan leads nowhere: what is looked
// at is what is deleted.
struct FileBelowRoot {
  // Kept open as long as this struct lives, so that unlinkat acts in the very folder fstatat
  // looked in, even if its path has since come to mean another.
  FolderDescriptor folder;
  QByteArray name;  // path's own name in that folder
  SourceIdentity now;
};

Result<FileBelowRoot> ReachFromRoot(const QString& path, const QString& root) {
  Result<FolderDescriptor> folder = OpenFolderBelow(root, FolderOf(path));
  if (!folder) return folder.failure();
  QByteArray name = PathBytes(FileNameOf(path));
  struct stat status {};
  // With flags 0 a link at the name itself is followed, so the identity is that of the file it
  // leads to, the one a reader opening the path would get.
  if (::fstatat(folder->get(), name.constData(), &status, 0) != 0) return Failure(SystemText(errno));
  return FileBelowRoot{std::move(*folder), std::move(name), IdentityOf(status)};
}

}  // namespace

std::optional<SourceIdentity> IdentityOfOpenFile(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

std::optional<SourceIdentity> IdentityOfPath(const QString& path) {
  struct stat status {};
  if (::stat(PathBytes(path).constData(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

Result<> SourceUnchangedSince(const QString& path, const SourceIdentity& opened) {
  struct stat status {};
  if (::stat(PathBytes(path).constData(), &status) != 0) return Failure(SystemText(errno));
  return StillTheFileOpened(IdentityOf(status), opened);
}

Result<> StillTheFileOpened(const SourceIdentity& now, const SourceIdentity& opened) {
  // Tested before size and time, so that a new file renamed over the old one is reported as
  // replaced, not as changed.
  if (Result<> same = TheSameFile(now, opened); !same) return same;
  if (!now.sameState(opened)) return Failure(QStringLiteral("it changed while it was read"));
  return {};
}

Result<> ReachedFromRoot(const QString& path, const SourceIdentity& opened, const QString& root) {
  const Result<FileBelowRoot> file = ReachFromRoot(path, root);
  if (!file) return file.failure();
  // Size and time are left out here: a file that has grown since it was opened still passes, while
  // DeleteSourceIfUnchanged would refuse it.
  return TheSameFile(file->now, opened);
}

Result<> DeleteSourceIfUnchanged(const QString& path, const SourceIdentity& opened, const QString& root) {
  const Result<FileBelowRoot> file = ReachFromRoot(path, root);
  if (!file) return file.failure();
  if (Result<> unchanged = StillTheFileOpened(file->now, opened); !unchanged) return unchanged;
  // unlinkat does not follow a link at the name: the link goes and its target stays, although the
  // identity compared above was the target's.
  if (::unlinkat(file->folder.get(), file->name.constData(), 0) != 0)
    return Failure(QStringLiteral("cannot be deleted: %1").arg(SystemText(errno)));
  return {};
}

}  // namespace velmo
