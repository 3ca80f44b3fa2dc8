#pragma once
// The albums of a run with ReplayGain: the jobs whose sources share a folder. Each completed job's
// loudness meter is kept here. Once every job of an album has ended, the album is brought up to
// date in its destination folders, under each folder's lock (AlbumFolderLock), so that processes
// sharing an album never measure it over different members at once: its members are the MP3s there
// that carry the album's track record (AlbumRecord.h), this run's and any other run's. When the
// members' stamps already name the members present, nothing is touched. Otherwise the album is
// measured over all of them together (this run's tracks by their meters, the others decoded as
// played) and its values and stamp go into each, in place, into the file that was measured only.
// Skipped and failed jobs still name their album's folders, so a run that encodes nothing
// completes an album update a killed run left unfinished. The updates run on a thread of their own
// (AlbumUpdateThread), their failures reported here on the main thread; the calls are its own.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/engine/Loudness.h"
#include "velmo/run/AlbumUpdateThread.h"
#include "velmo/run/JobRecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// The album key (AlbumRecord.h) of a source's album: its folder's.
QByteArray AlbumKeyOfSource(const QString& source);

class RunAlbums {
 public:
  // receiver: the main thread's object the updates' failures come back through; allWritten is
  // called there each time the last update handed over has been reported.
  RunAlbums(QObject& receiver, std::function<void()> allWritten);

  // Groups the run's jobs by their sources' folders; with enabled false, nothing is kept or written.
  void Start(const QList<JobRecord>& jobs, bool enabled);
  // The meters of a job encoded to the end (its MP3 committed): one, or one per piece; mp3: the
  // file committed, the only one its album values may go into.
  void KeepMeters(int position, TrackMeters meters, const std::optional<CommittedFile>& mp3);
  // A job has ended: hands its album's update over when it was the album's last job still going.
  void JobEnded(const QList<JobRecord>& jobs, int position);
  // The run has ended: every album not done yet is handed over, jobs never started counted as ended.
  void RunEnded(const QList<JobRecord>& jobs);
  // Whether updates handed over are not yet done and reported.
  bool Writing() const { return writing_ > 0; }
  // Until the next start: no more updates are handed over, those not begun are dropped, and the one
  // in progress ends after the file it is at (a later --replaygain run completes the album).
  void Drop();

 private:
  struct Album {
    QByteArray key;
    std::vector<int> jobs;  // positions in the run
    bool written = false;
  };
  // The album's update, with its jobs' meters, to the update thread.
  void HandOver(Album& album, const QList<JobRecord>& jobs);
  // An update is done: its failures are reported, naming their files, in the order of the updates.
  void Written(QStringList failures);

  std::vector<Album> albums_;
  std::vector<int> albumOf_;                             // by job position
  std::vector<TrackMeters> meters_;                      // by job position; completed jobs only
  std::vector<std::optional<CommittedFile>> committed_;  // by job position; completed jobs only
  std::vector<uint64_t> keptAt_;                         // by job position: KeepMeters' order, from 1
  uint64_t kept_ = 0;
  int writing_ = 0;        // updates handed over and not yet reported
  bool dropping_ = false;  // Drop was asked for since the start
  std::deque<QStringList> toReport_;
  bool reporting_ = false;  // a report may wait for an answer, in an event loop of its own
  std::function<void()> allWritten_;
  AlbumUpdateThread thread_;  // last: it ends before what its calls reach
};

}  // namespace velmo
