#include "velmo/run/AlbumUpdate.h"

#include "velmo/engine/PlayedLoudness.h"
#include "velmo/run/AlbumFolder.h"
#include "velmo/tags/AlbumRecord.h"
#include "velmo/tags/ReplayGainTags.h"

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace velmo {

QStringList UpdateAlbum(AlbumUpdate update, const std::function<bool()>& stopped) {
  QStringList failures;
  // Held from the listing of the members to the last write.
  std::vector<AlbumFolderLock> locks;
  std::vector<AlbumMember> members;
  std::vector<const AlbumFolderLock*> folderOf;  // by member
  for (const QString& folder : update.folders) {
    Result<AlbumFolderLock> lock = AlbumFolderLock::Take(folder);
    if (!lock) continue;  // no folder: none of its jobs made an MP3 there
    locks.push_back(std::move(*lock));
  }
  for (const AlbumFolderLock& lock : locks)
    for (AlbumMember& member : ListAlbumMembers(lock, update.key)) {
      members.push_back(std::move(member));
      folderOf.push_back(&lock);
    }
  // A track this run committed that is no member now (gone, replaced) is reported by its update,
  // which the identity check keeps from going into anything else.
  for (const AlbumJob& job : update.jobs)
    if (job.committed && (job.superseded || std::none_of(members.begin(), members.end(), [&](const AlbumMember& member) {
                            return member.identity == *job.committed;
                          }))) {
      if (stopped()) return failures;
      if (const Result<> written = WriteAlbumValues(job.destination, {}, {}, *job.committed); !written)
        failures << written.reason();
    }
  if (members.empty() || AlbumUpToDate(members)) return failures;
  // This run's tracks are measured by the meters of their encode; the others by their decode.
  std::vector<const LoudnessMeter*> meters;
  std::vector<std::unique_ptr<LoudnessMeter>> decoded;
  std::vector<AlbumMember> measured;
  for (size_t m = 0; m < members.size(); ++m) {
    const auto own = std::find_if(update.jobs.begin(), update.jobs.end(), [&](const AlbumJob& job) {
      return !job.superseded && job.committed == members[m].identity && !job.meters.empty();
    });
    if (own != update.jobs.end()) {
      for (const std::unique_ptr<LoudnessMeter>& meter : own->meters) meters.push_back(meter.get());
    } else {
      if (stopped()) return failures;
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
  for (const AlbumMember& member : measured) {
    if (stopped()) return failures;
    if (const Result<> written = WriteAlbumValues(member.path, values, stamp, member.identity); !written)
      failures << written.reason();
  }
  return failures;
}

}  // namespace velmo
