#include "velmo/run/RunAlbums.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/tags/ReplayGainTags.h"

#include <QFileInfo>
#include <QHash>

namespace velmo {
namespace {

bool HasEnded(JobStatus::End end) { return end != JobStatus::Waiting && end != JobStatus::Running; }

}  // namespace

void RunAlbums::Start(const QList<JobRecord>& jobs, bool enabled) {
  albums_.clear();
  albumOf_.assign(size_t(jobs.size()), -1);
  meters_.clear();
  meters_.resize(size_t(jobs.size()));
  committed_.assign(size_t(jobs.size()), std::nullopt);
  if (!enabled) return;
  QHash<QString, int> albumOfFolder;
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    const QString folder = QFileInfo(jobs[position].Source).absolutePath();
    auto found = albumOfFolder.constFind(folder);
    if (found == albumOfFolder.cend()) {
      found = albumOfFolder.insert(folder, int(albums_.size()));
      albums_.emplace_back();
    }
    albumOf_[size_t(position)] = found.value();
    albums_[size_t(found.value())].jobs.push_back(int(position));
  }
}

void RunAlbums::KeepMeters(int position, TrackMeters meters, const std::optional<CommittedFile>& mp3) {
  if (position < 0 || size_t(position) >= meters_.size()) return;
  meters_[size_t(position)] = std::move(meters);
  committed_[size_t(position)] = mp3;
}

void RunAlbums::JobEnded(const QList<JobRecord>& jobs, int position) {
  if (position < 0 || size_t(position) >= albumOf_.size() || albumOf_[size_t(position)] < 0) return;
  Album& album = albums_[size_t(albumOf_[size_t(position)])];
  if (album.written) return;
  for (int job : album.jobs)
    if (!HasEnded(jobs[job].Status.end)) return;
  Write(album, jobs);
}

void RunAlbums::RunEnded(const QList<JobRecord>& jobs) {
  for (Album& album : albums_)
    if (!album.written) Write(album, jobs);
}

void RunAlbums::Write(Album& album, const QList<JobRecord>& jobs) {
  album.written = true;
  std::vector<const LoudnessMeter*> meters;
  std::vector<int> completed;
  for (int job : album.jobs) {
    if (jobs[job].Status.end != JobStatus::Completed || meters_[size_t(job)].empty()) continue;
    for (const std::unique_ptr<LoudnessMeter>& meter : meters_[size_t(job)]) meters.push_back(meter.get());
    completed.push_back(job);
  }
  if (completed.empty()) return;
  const ReplayGain gain = MeasureAlbum(meters);
  const ReplayGainValues values{gain.hasGain(), gain.gain(), gain.peak};
  for (int job : completed) {
    // Only into the very file the job committed: without its identity there is nothing to check.
    const std::optional<CommittedFile>& mp3 = committed_[size_t(job)];
    if (!mp3) continue;
    if (const Result<> update = WriteAlbumGain(jobs[job].Destination, values, {}, &*mp3); !update)
      ReportException(update.reason());
  }
  // The album's meters are not needed any more.
  for (int job : album.jobs) meters_[size_t(job)].clear();
}

}  // namespace velmo
