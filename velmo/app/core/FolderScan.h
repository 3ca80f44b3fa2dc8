#pragma once
// Collecting the sound files below a folder for the directory panel, and telling which of them the
// job list already holds. Paths use '/' and are compared exactly: on this file system "a.wav" and
// "A.wav" are two files, and a scan must not skip either of them.

// A scan takes its patterns from the reader registry (ScanPatterns, MatchesScanPattern).
#include "velmo/engine/SourceReaders.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCollator;

namespace velmo {

class JobListModel;

// The order of names in a folder as a file manager shows them: letter case ignored and runs of
// digits compared as numbers ("2" before "10"); names equal that way go in their plain order.
class NameOrderLess {
 public:
  NameOrderLess();
  ~NameOrderLess();
  bool operator()(const QString& a, const QString& b) const;

 private:
  std::unique_ptr<QCollator> collator_;
};

// Paths in the order they were found, each once.
class FoundFiles {
 public:
  bool contains(const QString& path) const;
  // Appends the path unless it is already there; true when it was appended.
  bool append(const QString& path);
  qsizetype size() const { return paths_.size(); }
  const QStringList& paths() const { return paths_; }
  // The files a scan passed over, their names matching none of its patterns (pictures, sheets,
  // texts, and what the run writes), so that what it leaves out can be told.
  void passOver(const QString& path) { passedOver_ << path; }
  const QStringList& passedOver() const { return passedOver_; }

 private:
  QStringList paths_;
  QStringList passedOver_;
  QSet<QString> known_;
};

// Runs after each path added to the found list, with the number found so far.
using FoundCallback = std::function<void(qsizetype foundCount)>;

// Whether a scan enters folders reached through a symbolic link. By default it does not: a link
// another user planted (or swapped in during the scan) must not carry a run, with its deletes, into
// folders outside the one the user named.
enum class FolderLinks { Skip, Follow };

// Collects the entries below folder whose names match one of the patterns, depth first: a
// subfolder's entries are collected before the entries after it. Each folder's entries go in the
// order a file manager lists them (NameOrderLess). Directories match like files do.
// Hidden entries are scanned; sockets, pipes, devices and dangling links are not returned. A folder
// that cannot be read contributes nothing. Symbolic links to files are collected; links to folders
// are entered only with FolderLinks::Follow, and even then a folder already visited in this scan is
// not entered again, so a link cycle ends. The folder named itself may be a link. An empty folder
// text scans nothing.
void ScanFolder(const QString& folder, const QStringList& patterns, FoundFiles& found, bool recursive,
                const FoundCallback& onFound = {}, FolderLinks links = FolderLinks::Skip);

// How many of the files a scan passed over are no audio at all (IsNotAudio), for the words that
// say what it left out. Opens each of them.
int CountNotAudio(const QStringList& passedOver, bool wmaAvailable);
// Those files themselves. MP3 files are none of them: they have a word of their own (Mp3Files).
QStringList NotAudioFiles(const QStringList& passedOver, bool wmaAvailable);

// Of the files a scan passed over, the MP3 files (IsMp3Name).
QStringList Mp3Files(const QStringList& passedOver);

// The root a scanned folder's rows remember: absolute, clean, without a trailing '/' ("/" for the
// root itself).
QString ScanRoot(const QString& folder);

// The full source paths of the job list's rows when the scan starts (one pass over the rows per
// scan, not one per found file).
class ListedPaths {
 public:
  explicit ListedPaths(const JobListModel& rows);
  bool contains(const QString& path) const;

 private:
  QSet<QString> paths_;
};

// Whether a full path already is a row: the row's Path without its trailing '/', a '/' and its Name.
bool IsFileListed(const QString& path, const ListedPaths& rows);

}  // namespace velmo
