#pragma once
// ReplayGain 2.0 in the MP3's ID3v2.3 tag: TXXX frames REPLAYGAIN_TRACK_GAIN ("-6.54 dB"),
// REPLAYGAIN_TRACK_PEAK ("0.987654"), REPLAYGAIN_REFERENCE_LOUDNESS ("-18.00 LUFS") written into
// the tag's padding once the track is encoded, and REPLAYGAIN_ALBUM_GAIN and REPLAYGAIN_ALBUM_PEAK
// written there in place once the album is, atomically for readers (see TagPadding).

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/tags/TagPadding.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace velmo {

// Bytes of padding the tag written before the audio keeps for the ReplayGain frames: the track's
// and the album's, with room to spare.
inline constexpr qint64 kReplayGainTagRoom = 512;

// The descriptions of the TXXX frames of the album's values.
inline constexpr char kAlbumGainDescription[] = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr char kAlbumPeakDescription[] = "REPLAYGAIN_ALBUM_PEAK";

// A track's or an album's values.
struct ReplayGainValues {
  bool hasGain = false;  // false: no gain could be measured (silence); only the peak is written
  double gain = 0;       // dB
  double peak = 0;       // 1.0 = full scale
};

// Where the tag written before the audio leaves room for the ReplayGain frames (WriteSourceTags
// fills it in).
struct GainRoom {
  qint64 paddingStart = -1;  // file offset of the padding's first byte; -1: no tag written
  qint64 end = -1;           // file offset of the first byte after the tag
};

// "-6.54 dB", "0.987654", "-18.00 LUFS": the values as written.
QString GainText(double gain);
QString PeakText(double peak);
QString ReferenceLoudnessText();

// Rendered ID3v2.3 frames: the track's gain (when it has one), its peak and the reference
// loudness; the album's gain (when it has one) and peak.
QByteArray RenderTrackGainFrames(const ReplayGainValues& track);
QByteArray RenderAlbumGainFrames(const ReplayGainValues& album);
// One rendered ID3v2.3 PRIV frame of that owner.
QByteArray RenderPrivateFrame(const char* owner, const QByteArray& data);

// The track's frames into the room WriteSourceTags left, in the MP3 still being written (not yet
// seen by readers; the descriptor need not be readable). Before the file is closed. Fails, writing
// nothing, when the room is missing or too small, and with the system's reason when the write fails.
// albumKey: with one, the track's record for later album updates follows (see AlbumRecord.h).
Result<> WriteTrackGain(int destination, const GainRoom& room, const ReplayGainValues& track,
                        const QByteArray& albumKey = {});

// The album's frames into the padding of the finished MP3 at its path, in place and atomically.
// Fails as WriteFramesIntoPadding does, changing nothing when the tag already holds album values or
// lacks the room, and when the path names no regular file. The reason names the file.
// beforeShowing: see WriteFramesIntoPadding. committed: the file a run wrote there; the update then
// goes into nothing else (no link at the name, no second name, the same size), else it fails with
// "album values skipped".
// Opens the finished MP3 at its path for an update in place and runs `update` on it when it is a
// regular file and, with committed, still that file (no link at the name, one name, the same size);
// else fails with "album values skipped". The reason names the file.
Result<> UpdateMp3InPlace(const QString& mp3Path, const CommittedFile* committed,
                          const std::function<Result<>(int fd)>& update);

Result<> WriteAlbumGain(const QString& mp3Path, const ReplayGainValues& album,
                         const std::function<void()>& beforeShowing = {}, const CommittedFile* committed = nullptr);

}  // namespace velmo
