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
// completes an album update a killed run left unfinished. Main thread only.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/engine/Loudness.h"
#include "velmo/run/JobRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// The album key (AlbumRecord.h) of a source's album: its folder's.
QByteArray AlbumKeyOfSource(const QString& source);

class RunAlbums {
 public:
  // Groups the run's jobs by their sources' folders; with enabled false, nothing is kept or written.
  void Start(const QList<JobRecord>& jobs, bool enabled);
  // The meters of a job encoded to the end (its MP3 committed): one, or one per piece; mp3: the
  // file committed, the only one its album values may go into.
  void KeepMeters(int position, TrackMeters meters, const std::optional<CommittedFile>& mp3);
  // A job has ended: brings its album up to date when it was the album's last job still going.
  void JobEnded(const QList<JobRecord>& jobs, int position);
  // The run has ended: every album not done yet is brought up to date, jobs never started counted
  // as ended.
  void RunEnded(const QList<JobRecord>& jobs);

 private:
  struct Album {
    QByteArray key;
    std::vector<int> jobs;  // positions in the run
    bool written = false;
  };
  // Album values into each member in the album's folders; a failed update is reported, naming the file.
  void Write(Album& album, const QList<JobRecord>& jobs);

  std::vector<Album> albums_;
  std::vector<int> albumOf_;                             // by job position
  std::vector<TrackMeters> meters_;                      // by job position; completed jobs only
  std::vector<std::optional<CommittedFile>> committed_;  // by job position; completed jobs only
};

}  // namespace velmo
