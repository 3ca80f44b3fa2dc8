#pragma once
// One MP3 file being written: a hidden temporary file beside the destination
// (".<name>.<random>.part", the name shortened when the whole would pass 255 bytes), renamed over the destination when its job ends. Until then the file
// of the destination's name, or a link there, stays as it was; a kill or power loss leaves at most
// the hidden file, which the next output to that folder removes. Whoever holds the object
// owns the descriptor; a file not committed is removed when the object goes.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/diagnostics/Result.h"
#include "velmo/engine/FolderBelowRoot.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class OutputFile {
 public:
  // Creates the temporary file in the destination's folder (EnsureDestinationFolder made it),
  // exclusively and without following links; removes hidden files left in that folder by writers
  // that died (every one at this process's first output there, later those of this destination). Refuses a destination that exists and is neither a regular file nor a
  // link (a FIFO, a folder): it is looked at, never opened. Fails with the reason, and leaves no file.
  // The file gets the read and write bits of sourceMode (the source's st_mode), and always its
  // owner's, less the umask: an MP3 is no more readable than what it was made from.
  // root: the destination folder the user chose. For a destination below it, the folders from it
  // down to the destination's are opened without following a link ("DESTINATION: the folder NAME
  // on its way is a symbolic link" when one is), and that open folder is where the file is made
  // and renamed, so a folder swapped for a link later is never written through. Otherwise (or
  // empty) the destination's folder is opened as it is named.
  static Result<std::unique_ptr<OutputFile>> Create(const QString& destination,
                                                    unsigned sourceMode = kAnyoneMayReadAndWrite,
                                                    const QString& root = {});
  static constexpr unsigned kAnyoneMayReadAndWrite = 0666;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Open for writing until Commit or Discard; -1 after.
  int fd() const { return fd_; }
  const QString& destination() const { return destination_; }
  // The file being written, as named when it was made.
  const QString& temporaryPath() const { return temporaryPath_; }
  // A name that opens the file being written whatever became of its folder since, for steps that
  // work by name before the rename (the VBR tag); empty once closed.
  QString openFilePath() const;
  // Bytes written so far; 0 once closed.
  qint64 size() const;

  // Who may be replaced at a name when several writers share one tree. mayReplace: whether the
  // file that holds the name may go (it is the same source's); nextName: the name to try instead
  // (empty: none left). Both are asked only when a file holds the name at the moment of the rename.
  struct ClashRule {
    std::function<bool(const QString& held)> mayReplace;
    std::function<QString(const QString& held)> nextName;
  };
  // Flushes the file to disk, renames it over the destination and flushes the folder. Fails with a
  // reason naming the destination when any of that fails; the temporary file is gone then. With a
  // rule, the rename never replaces a file the rule does not let go (the rename takes a free name
  // only, atomically), and the file takes the rule's next name instead: destination() tells it.
  Result<> Commit(const ClashRule* rule = nullptr);
  // The file Commit put at the destination, as it was closed; empty before.
  const std::optional<CommittedFile>& committed() const { return committed_; }
  // Closes and removes the temporary file; the destination is left as it was.
  void Discard();

 private:
  OutputFile(QString destination, QString temporaryPath, FolderDescriptor folder, int fd);
  std::optional<CommittedFile> committed_;

  QString destination_;
  QString temporaryPath_;
  FolderDescriptor folder_;  // the destination's folder, as it was opened at Create
  int fd_;
};

// Creates the destination's folder when it is missing, one level deep (a missing parent is the
// user's error). Fails with "Cannot create folder <folder>: <reason>" when it cannot. Every folder
// the program makes for its output is made by MakeFolder, this one and those of a kept tree.
// created, when given, tells whether this call made the folder (a job that ends without its MP3
// takes away only the folders it made).
Result<> EnsureDestinationFolder(const QString& destination, bool* created = nullptr);
// Creates one folder when it is missing, one level deep; fails as EnsureDestinationFolder does.
Result<> MakeFolder(const QString& folder, bool* created = nullptr);

// The hidden name a temporary file for this destination file name starts with: ".<name>.", the
// name cut at a character so that the temporary name is no longer than 255 bytes.
QString TemporaryNamePrefix(const QString& destinationName);
inline constexpr char kTemporarySuffix[] = ".part";
// Whether a file name is one of Velmo's temporary files (".<name>.<random>.part"), of any destination.
bool IsTemporaryName(const QString& fileName);

}  // namespace velmo
