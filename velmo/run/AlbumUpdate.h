#pragma once
// One album's update in its destination folders (see RunAlbums.h), as a value: everything it needs
// is taken from the run when the album's last job has ended, so that it runs on a thread of its own
// while the main thread goes on; its failures come back as texts for the main thread to report.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/engine/Loudness.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {

// A job of the run in the album.
struct AlbumJob {
  QString destination;
  std::optional<CommittedFile> committed;  // the MP3 it committed, if it did
  // A job of the run committed a file of the same identity later: this one's is gone (its inode
  // was free to be taken again), and the identity is no longer its own.
  bool superseded = false;
  TrackMeters meters;                      // its encode's meters: a completed job's only
};

struct AlbumUpdate {
  QByteArray key;
  QStringList folders;  // the destination folders, each once, in the order they are locked
  std::vector<AlbumJob> jobs;
};

// Locks the album's folders (waiting while another process holds one), measures the album over
// its members there and writes its values into each. stopped is asked before each file is decoded
// or written: once it says yes, the update ends there, never inside a file's write. The reasons of
// the failed writes, in order, each naming its file.
QStringList UpdateAlbum(AlbumUpdate update, const std::function<bool()>& stopped);

}  // namespace velmo
