#pragma once
// Reaching a folder from a root the user chose, one name at a time and never through a symbolic
// link: a folder that another user swapped for a link leads nowhere, so a delete or a new file
// stays below the root that was named.

#include "velmo/diagnostics/Result.h"

#include <QString>

namespace velmo {

// An open folder, closed when it goes.
class FolderDescriptor {
 public:
  explicit FolderDescriptor(int fd) : fd_(fd) {}
  ~FolderDescriptor();
  FolderDescriptor(FolderDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens folder, reached from root (which itself may be a link the user named) through folders
// only. Empty root: folder is opened as it is named. Fails, without the path, when folder lies
// outside root ("it lies outside the folder it was found in"), when a folder on the way is a link
// ("the folder NAME on its way is a symbolic link"), or with the system's reason.
Result<FolderDescriptor> OpenFolderBelow(const QString& root, const QString& folder);

}  // namespace velmo
