#pragma once
// Which file a job read and in what state, so that its source is deleted only when the name still
// names that same, unchanged file: an editor's save renames a new file over the old one, a recorder
// goes on writing to it.

#include "velmo/diagnostics/Result.h"

#include <QString>
#include <sys/types.h>
#include <ctime>
#include <optional>

namespace velmo {

struct SourceIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  mode_t mode = 0;  // st_mode, for the permissions of what is made from it

  bool sameFile(const SourceIdentity& other) const { return device == other.device && inode == other.inode; }
  bool sameState(const SourceIdentity& other) const {
    return size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// The identity of the file open on this descriptor (the one the job reads); empty when fstat fails.
std::optional<SourceIdentity> IdentityOfOpenFile(int fd);

// The same of the file a path names (links followed), for sources read by name (WMA); empty when
// stat fails.
std::optional<SourceIdentity> IdentityOfPath(const QString& path);

// Succeeds when path names the file `opened` was taken of, with the same size and modification
// time. Otherwise fails with why not, without the path: "it was replaced by another file while it
// was read", "it changed while it was read", or the system's reason it cannot be looked at.
Result<> SourceUnchangedSince(const QString& path, const SourceIdentity& opened);

// The same for an identity taken again, of the file a second reader opened.
Result<> StillTheFileOpened(const SourceIdentity& now, const SourceIdentity& opened);

// Succeeds when path, reached from root without a link on the way (see OpenFolderBelow), names the
// file `opened` was taken of: a job reads nothing that a folder swapped for a link after the scan
// leads to. Fails with why not, without the path.
Result<> ReachedFromRoot(const QString& path, const SourceIdentity& opened, const QString& root);

// Deletes the file at path only when it is the file `opened` was taken of, unchanged; a link at path
// is removed, not what it names (the file that was read stays in reach by its other names). root:
// the folder a scan found the file in (empty for a file named alone); the folders from it to the
// file's own are opened without following any link, and a path outside it is never deleted. A
// failure says why the source was kept, without the path.
Result<> DeleteSourceIfUnchanged(const QString& path, const SourceIdentity& opened, const QString& root = {});

}  // namespace velmo
