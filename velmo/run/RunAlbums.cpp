/*
 * Collects the results of a run's jobs by album and passes each album on once, when its jobs have
 * ended or the run has. Start builds the groups, KeepMeters stores what a finished encode
 * measured, and JobEnded or RunEnded leads to HandOver, which moves the meters into an update for
 * the thread. Results come back through Written, and writing_ counts the updates between those two
 * points. A job's meters must be kept before JobEnded is called for it, because that call may
 * already hand the album over.
 */
#include "velmo/run/RunAlbums.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/engine/PathParts.h"
#include "velmo/tags/AlbumRecord.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace velmo {
namespace {

bool HasEnded(JobStatus::End end) { return end != JobStatus::Waiting && end != JobStatus::Running; }

// The album's destination folders, each once, in one order for every process: two processes
// locking folders of one album never wait on each other in a circle.
QStringList FoldersOf(const std::vector<int>& albumJobs, const QList<JobRecord>& jobs) {
  QStringList folders;
  // A job without a destination adds no folder; if no job has one, the list is empty.
  for (int job : albumJobs)
    if (!jobs[job].Destination.isEmpty()) folders << AbsolutePathOf(FolderOf(jobs[job].Destination));
  folders.removeDuplicates();
  std::sort(folders.begin(), folders.end());
  // One folder by two names (one through a link) is locked and listed once: a second lock of it
  // would wait on the first forever.
  QSet<QPair<quint64, quint64>> seen;
  // Device and inode together identify a folder whatever its path. The list is already sorted, so
  // the first name in that order is the one that stays.
  folders.removeIf([&seen](const QString& folder) {
    const std::optional<struct stat> status = StatusAt(folder);
    // A folder whose status cannot be read has no identity to compare and stays in the list.
    if (!status) return false;
    const QPair<quint64, quint64> identity{quint64(status->st_dev), quint64(status->st_ino)};
    if (seen.contains(identity)) return true;
    seen.insert(identity);
    return false;
  });
  return folders;
}

}  // namespace

QByteArray AlbumKeyOfSource(const QString& source) {
  // The folder by its own name, links resolved: reached through a link it is the same album.
  const QByteArray folder = PathBytes(FolderOf(AbsolutePathOf(source)));
  // With a null buffer realpath allocates the result, which must go back through free. It gives
  // null on failure, for instance when the folder is gone, and the unresolved path then serves as
  // the key.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.constData(), nullptr), &std::free);
  return AlbumKeyOfFolder(resolved ? QByteArray(resolved.get()) : folder);
}

RunAlbums::RunAlbums(QObject& receiver, std::function<void()> allWritten)
    : allWritten_(std::move(allWritten)),
      thread_(receiver, [this](QStringList failures) { Written(std::move(failures)); }) {}

void RunAlbums::Start(const QList<JobRecord>& jobs, bool enabled) {
  // writing_ is not reset here: updates from an earlier run may still be under way, and their
  // reports will count it down.
  dropping_ = false;
  albums_.clear();
  // -1 means no album. With enabled false every job keeps it, so JobEnded returns at once and
  // RunEnded finds no albums.
  albumOf_.assign(size_t(jobs.size()), -1);
  meters_.clear();
  meters_.resize(size_t(jobs.size()));
  committed_.assign(size_t(jobs.size()), std::nullopt);
  keptAt_.assign(size_t(jobs.size()), 0);
  if (!enabled) return;
  QHash<QByteArray, int> albumOfKey;
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    const QByteArray key = AlbumKeyOfSource(jobs[position].Source);
    auto found = albumOfKey.constFind(key);
    if (found == albumOfKey.cend()) {
      found = albumOfKey.insert(key, int(albums_.size()));
      albums_.push_back({key, {}, false});
    }
    // Sources a/1, b/1 and a/2 give albumOf_ 0, 1, 0 and two albums with the jobs {0, 2} and {1}.
    albumOf_[size_t(position)] = found.value();
    albums_[size_t(found.value())].jobs.push_back(int(position));
  }
}

void RunAlbums::KeepMeters(int position, TrackMeters meters, const std::optional<CommittedFile>& mp3) {
  if (position < 0 || size_t(position) >= meters_.size()) return;
  meters_[size_t(position)] = std::move(meters);
  committed_[size_t(position)] = mp3;
  // Counting from 1 leaves 0 for jobs that never kept meters; the higher number marks the later
  // commit.
  keptAt_[size_t(position)] = ++kept_;
}

void RunAlbums::JobEnded(const QList<JobRecord>& jobs, int position) {
  if (position < 0 || size_t(position) >= albumOf_.size() || albumOf_[size_t(position)] < 0) return;
  Album& album = albums_[size_t(albumOf_[size_t(position)])];
  if (album.written) return;
  // The job at position is tested as well, so its status in jobs must be set to its end before
  // this call.
  for (int job : album.jobs)
    if (!HasEnded(jobs[job].Status.end)) return;
  HandOver(album, jobs);
}

void RunAlbums::RunEnded(const QList<JobRecord>& jobs) {
  for (Album& album : albums_)
    if (!album.written) HandOver(album, jobs);
}

void RunAlbums::HandOver(Album& album, const QList<JobRecord>& jobs) {
  // Set even while dropping, so an album passed over then is not handed over by a later call.
  album.written = true;
  if (dropping_) return;
  AlbumUpdate update{album.key, FoldersOf(album.jobs, jobs), {}};
  for (int job : album.jobs) {
    AlbumJob& taken = update.jobs.emplace_back();
    taken.destination = jobs[job].Destination;
    taken.committed = committed_[size_t(job)];
    // When two jobs committed the same file, only the later one counts: kept as 3 and 5, the job
    // with 3 is superseded and the one with 5 is not.
    taken.superseded = taken.committed && std::any_of(album.jobs.begin(), album.jobs.end(), [&](int other) {
      return committed_[size_t(other)] == taken.committed && keptAt_[size_t(other)] > keptAt_[size_t(job)];
    });
    // The thread owns the meters from here.
    if (jobs[job].Status.end == JobStatus::Completed) taken.meters = std::move(meters_[size_t(job)]);
    // Also discards the meters of a job that did not complete, which the update does not carry.
    meters_[size_t(job)].clear();
  }
  ++writing_;
  thread_.Add(std::move(update));
}

void RunAlbums::Drop() {
  dropping_ = true;
  // Updates dropped before they began never reach Written, so they are taken off the count here.
  writing_ -= thread_.Drop();
  if (writing_ == 0 && allWritten_) allWritten_();
}

void RunAlbums::Written(QStringList failures) {
  toReport_.push_back(std::move(failures));
  // Reporting can run an event loop that calls Written again. The inner call only queues its
  // failures: with two updates out, the outer loop takes writing_ from 2 to 0 and allWritten_ is
  // called once.
  if (reporting_) return;  // the report going on takes this one in its turn
  reporting_ = true;
  while (!toReport_.empty()) {
    const QStringList next = std::move(toReport_.front());
    toReport_.pop_front();
    for (const QString& failure : next) ReportException(failure);
    --writing_;
  }
  reporting_ = false;
  if (writing_ == 0 && allWritten_) allWritten_();
}

}  // namespace velmo
