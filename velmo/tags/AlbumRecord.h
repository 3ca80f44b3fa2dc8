#pragma once
// Velmo's own record of a track's ReplayGain in its MP3, so that a later run, or another process
// sharing the album, can measure the album again over all its tracks and tell whether the album
// values each track holds are still those of the album's present tracks. Two ID3v2 PRIV frames:
//  - owner "Velmo ReplayGain track", written with the track's values when it is encoded and never
//    changed: the track was measured by Velmo, its values, and its album's key;
//  - owner "Velmo ReplayGain album", written after the album's values at each album update: the
//    stamp of the members the album was measured over.
// The stamp lives in a frame of its own so that an album update cut short never takes the track's
// record away: the track then only lacks album values, which the next run completes.
// An MP3 without the track frame is foreign: no album measures it or writes into it.
//
// The album key is a SHA-256 (hex) of the absolute path of the track's source folder (its bytes as
// the system names it; hashed, so that a long path still fits the tag's room): the tracks of one
// source folder in one destination folder are one album, whichever process or run encoded them. A
// destination folder may hold several albums, told apart by their keys.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/tags/ReplayGainTags.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace velmo {

inline constexpr char kTrackRecordOwner[] = "Velmo ReplayGain track";
inline constexpr char kAlbumStampOwner[] = "Velmo ReplayGain album";

// The key of the album of the tracks encoded from the sources in this folder.
QByteArray AlbumKeyOfFolder(const QByteArray& absoluteSourceFolder);

// What the track frame holds.
struct TrackRecord {
  ReplayGainValues track;
  QByteArray albumKey;
};

// Which tracks an album's values were measured over: how many, and a SHA-256 of their file names
// and track values in name order.
struct AlbumStamp {
  int members = 0;
  QByteArray digest;
  bool operator==(const AlbumStamp&) const = default;
};

// One track as its album's stamp counts it.
struct StampedTrack {
  QByteArray fileName;
  ReplayGainValues track;
};
AlbumStamp StampOf(std::vector<StampedTrack> tracks);

// The frames' contents (without the owner) and back; nullopt for contents of another form.
QByteArray TrackRecordData(const TrackRecord& record);
std::optional<TrackRecord> ParseTrackRecord(const QByteArray& data);
QByteArray AlbumStampData(const AlbumStamp& stamp);
std::optional<AlbumStamp> ParseAlbumStamp(const QByteArray& data);

// What an MP3's tag holds of Velmo's ReplayGain: the track record (none: a foreign MP3), the stamp
// of its last album update, and whether album values are there.
struct ReplayGainRecord {
  std::optional<TrackRecord> track;
  std::optional<AlbumStamp> stamp;
  bool albumValues = false;
};
// From the tag of the MP3 open at fd (read with pread). Fails when it has no tag this program reads.
Result<ReplayGainRecord> ReadReplayGainRecord(int fd);

// The album's values and stamp into the finished MP3 at its path, in place of those it holds
// (ReplaceLastFrames), into the committed file only (UpdateMp3InPlace). The reason names the file.
// beforeShowing: see WriteFramesIntoPadding.
Result<> WriteAlbumValues(const QString& mp3Path, const ReplayGainValues& album, const AlbumStamp& stamp,
                          const CommittedFile& committed, const std::function<void()>& beforeShowing = {});

}  // namespace velmo
