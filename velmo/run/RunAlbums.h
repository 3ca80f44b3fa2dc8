#pragma once
// The albums of a run with ReplayGain: the jobs whose sources share a folder. Each completed job's
// loudness meter is kept here; once every job of an album has ended, the album's loudness is
// measured over the meters of its completed jobs together and written into each of their MP3s.
// A job that failed, was stopped or skipped leaves its album. Main thread only.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/engine/Loudness.h"
#include "velmo/run/JobRecord.h"

#include <QList>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class RunAlbums {
 public:
  // Groups the run's jobs by their sources' folders; with enabled false, nothing is kept or written.
  void Start(const QList<JobRecord>& jobs, bool enabled);
  // The meters of a job encoded to the end (its MP3 committed): one, or one per piece; mp3: the
  // file committed, the only one its album values may go into.
  void KeepMeters(int position, TrackMeters meters, const std::optional<CommittedFile>& mp3);
  // A job has ended: writes its album when it was the album's last job still going.
  void JobEnded(const QList<JobRecord>& jobs, int position);
  // The run has ended: every album not written yet is written, jobs never started counted as ended.
  void RunEnded(const QList<JobRecord>& jobs);

 private:
  struct Album {
    std::vector<int> jobs;  // positions in the run
    bool written = false;
  };
  // Album gain into each completed job's MP3; a failed update is reported, naming the file.
  void Write(Album& album, const QList<JobRecord>& jobs);

  std::vector<Album> albums_;
  std::vector<int> albumOf_;                             // by job position
  std::vector<TrackMeters> meters_;  // by job position; completed jobs only
  std::vector<std::optional<CommittedFile>> committed_;  // by job position; completed jobs only
};

}  // namespace velmo
