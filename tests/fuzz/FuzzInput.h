#pragma once
// What the fuzz targets share: the input as a file that the code under test opens by name, and
// prompts that answer without showing anything.

#include "velmo/diagnostics/Prompts.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace velmo::fuzz {

// The bytes in an anonymous memory file, open for as long as the object lives. The name opens
// the same file, from the start, as a regular file of exactly these bytes.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }
  const QString& path() const { return path_; }

 private:
  int fd_;
  QString path_;
};

// Answers OK, No and Cancel to everything, so a hostile input cannot stop a run on a prompt.
class SilentPrompts final : public Prompts {
 public:
  QStringList openFiles(const OpenFilesRequest&) override { return {}; }
  QString browseFolder(const QString&, const QString&) override { return {}; }
  void showMessage(const QString&, const QString&) override {}
  bool askYesNo(const QString&, const QString&) override { return false; }
  bool openAddress(const QString&) override { return true; }
};

// Where encoded output goes: /dev/null, opened once.
int DiscardedOutput();

}  // namespace velmo::fuzz
