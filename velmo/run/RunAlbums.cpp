#include "velmo/run/RunAlbums.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/engine/PathParts.h"
#include "velmo/engine/PlayedLoudness.h"
#include "velmo/run/AlbumFolder.h"
#include "velmo/tags/AlbumRecord.h"
#include "velmo/tags/ReplayGainTags.h"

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
  for (int job : albumJobs)
    if (!jobs[job].Destination.isEmpty()) folders << AbsolutePathOf(FolderOf(jobs[job].Destination));
  folders.removeDuplicates();
  std::sort(folders.begin(), folders.end());
  // One folder by two names (one through a link) is locked and listed once: a second lock of it
  // would wait on the first forever.
  QSet<QPair<quint64, quint64>> seen;
  folders.removeIf([&seen](const QString& folder) {
    const std::optional<struct stat> status = StatusAt(folder);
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
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.constData(), nullptr), &std::free);
  return AlbumKeyOfFolder(resolved ? QByteArray(resolved.get()) : folder);
}

void RunAlbums::Start(const QList<JobRecord>& jobs, bool enabled) {
  albums_.clear();
  albumOf_.assign(size_t(jobs.size()), -1);
  meters_.clear();
  meters_.resize(size_t(jobs.size()));
  committed_.assign(size_t(jobs.size()), std::nullopt);
  if (!enabled) return;
  QHash<QByteArray, int> albumOfKey;
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    const QByteArray key = AlbumKeyOfSource(jobs[position].Source);
    auto found = albumOfKey.constFind(key);
    if (found == albumOfKey.cend()) {
      found = albumOfKey.insert(key, int(albums_.size()));
      albums_.push_back({key, {}, false});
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
  // Held from the listing of the members to the last write.
  std::vector<AlbumFolderLock> locks;
  std::vector<AlbumMember> members;
  std::vector<const AlbumFolderLock*> folderOf;  // by member
  for (const QString& folder : FoldersOf(album.jobs, jobs)) {
    Result<AlbumFolderLock> lock = AlbumFolderLock::Take(folder);
    if (!lock) continue;  // no folder: none of its jobs made an MP3 there
    locks.push_back(std::move(*lock));
  }
  for (const AlbumFolderLock& lock : locks)
    for (AlbumMember& member : ListAlbumMembers(lock, album.key)) {
      members.push_back(std::move(member));
      folderOf.push_back(&lock);
    }
  // A track this run committed that is no member now (gone, replaced) is reported by its update,
  // which the identity check keeps from going into anything else.
  for (int job : album.jobs)
    if (const std::optional<CommittedFile>& mine = committed_[size_t(job)];
        mine && std::none_of(members.begin(), members.end(),
                             [&](const AlbumMember& member) { return member.identity == *mine; }))
      if (const Result<> update = WriteAlbumValues(jobs[job].Destination, {}, {}, *mine); !update)
        ReportException(update.reason());
  if (!members.empty() && !AlbumUpToDate(members)) {
    // This run's tracks are measured by the meters of their encode; the others by their decode.
    std::vector<const LoudnessMeter*> meters;
    std::vector<std::unique_ptr<LoudnessMeter>> decoded;
    std::vector<AlbumMember> measured;
    for (size_t m = 0; m < members.size(); ++m) {
      const auto own = std::find_if(album.jobs.begin(), album.jobs.end(), [&](int job) {
        return jobs[job].Status.end == JobStatus::Completed && committed_[size_t(job)] == members[m].identity &&
               !meters_[size_t(job)].empty();
      });
      if (own != album.jobs.end()) {
        for (const std::unique_ptr<LoudnessMeter>& meter : meters_[size_t(*own)]) meters.push_back(meter.get());
      } else {
        const int fd = OpenMember(*folderOf[m], members[m]);
        if (fd < 0) continue;  // gone or changed since it was listed: no member now
        std::optional<PlayedTrack> played = MeasurePlayedFile(fd);
        ::close(fd);
        if (!played) continue;
        meters.push_back(played->meter.get());
        decoded.push_back(std::move(played->meter));
      }
      measured.push_back(std::move(members[m]));
    }
    const ReplayGain gain = MeasureAlbum(meters);
    const ReplayGainValues values{gain.hasGain(), gain.gain(), gain.peak};
    const AlbumStamp stamp = StampOfMembers(measured);
    for (const AlbumMember& member : measured)
      if (const Result<> update = WriteAlbumValues(member.path, values, stamp, member.identity); !update)
        ReportException(update.reason());
  }
  // The album's meters are not needed any more.
  for (int job : album.jobs) meters_[size_t(job)].clear();
}

}  // namespace velmo
