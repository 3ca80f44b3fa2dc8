/*
 * Turns a track's ReplayGain values and an album's stamp into short text records kept in PRIV
 * frames, and reads them back from an MP3's tag. StampOf reduces a set of tracks to a count and a
 * digest that can be compared with the stamp a file holds. ReadReplayGainRecord parses the frames
 * and gathers what it recognises; WriteAlbumValues replaces the album's values and stamp together.
 * Writers and parsers share the owners, the version and the value text, so a change of form must
 * be made on both sides.
 */
#include "velmo/tags/AlbumRecord.h"

#include "velmo/tags/TagPadding.h"
#include "velmo/tags/TagText.h"

#include <QCryptographicHash>
#include <QList>
#include <algorithm>
#include <memory>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>

namespace velmo {
namespace {

// Each form starts with its version, so a later form is told from this one and left alone.
constexpr char kVersion[] = "1";
// Stands in the gain's place when there is none; the parser tells it from a measured gain, which
// ends in " dB".
constexpr char kNoGain[] = "none";

// The values as the tag's text frames hold them, so the record says exactly what was written.
QByteArray ValuesText(const ReplayGainValues& values) {
  return (values.hasGain ? GainText(values.gain).toLatin1() : QByteArray(kNoGain)) + ';' +
         PeakText(values.peak).toLatin1();
}

// A frame read by ReadTagFrames, parsed by TagLib as an ID3v2.3 frame.
std::unique_ptr<TagLib::ID3v2::Frame> Parsed(const TagFrame& frame) {
  // An empty frame gives null. The dynamic_casts that take the result turn null into null, so
  // callers need no check of their own.
  if (frame.bytes.isEmpty()) return nullptr;
  TagLib::ID3v2::Header header;
  // The factory decodes the frame's header by the version set here; ID3v2.4 writes frame sizes
  // differently.
  header.setMajorVersion(3);
  return std::unique_ptr<TagLib::ID3v2::Frame>(TagLib::ID3v2::FrameFactory::instance()->createFrame(
      TagLib::ByteVector(frame.bytes.constData(), unsigned(frame.bytes.size())), &header));
}

QByteArray DataOf(const TagLib::ID3v2::PrivateFrame& frame) {
  return QByteArray(frame.data().data(), qsizetype(frame.data().size()));
}

// Descriptions match in any letter case, so album values written in another case are found and
// replaced too.
bool IsAlbumValue(const TagLib::ID3v2::Frame* frame) {
  const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
  if (!text) return false;
  const QString description = FromTagLib(text->description());
  return description.compare(QLatin1String(kAlbumGainDescription), Qt::CaseInsensitive) == 0 ||
         description.compare(QLatin1String(kAlbumPeakDescription), Qt::CaseInsensitive) == 0;
}

bool IsAlbumStamp(const TagLib::ID3v2::Frame* frame) {
  const auto* priv = dynamic_cast<const TagLib::ID3v2::PrivateFrame*>(frame);
  return priv && priv->owner() == kAlbumStampOwner;
}

}  // namespace

QByteArray AlbumKeyOfFolder(const QByteArray& absoluteSourceFolder) {
  return QCryptographicHash::hash(absoluteSourceFolder, QCryptographicHash::Sha256).toHex();
}

// Takes the tracks by value to sort its own copy: the order in which the caller lists them must
// not change the digest.
AlbumStamp StampOf(std::vector<StampedTrack> tracks) {
  std::sort(tracks.begin(), tracks.end(),
            [](const StampedTrack& a, const StampedTrack& b) { return a.fileName < b.fileName; });
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const StampedTrack& track : tracks) {
    // The name's length first: no two lists of names hash alike.
    hash.addData(QByteArray::number(track.fileName.size()) + ':');
    hash.addData(track.fileName);
    hash.addData(';' + ValuesText(track.track) + '\n');
  }
  return {int(tracks.size()), hash.result().toHex()};
}

QByteArray TrackRecordData(const TrackRecord& record) {
  return QByteArray(kVersion) + ';' + ValuesText(record.track) + ';' + record.albumKey;
}

std::optional<TrackRecord> ParseTrackRecord(const QByteArray& data) {
  // version;gain;peak;key (the key last: it may hold any byte)
  const QList<QByteArray> parts = data.split(';');
  if (parts.size() < 4 || parts[0] != kVersion) return std::nullopt;
  TrackRecord record;
  record.track.hasGain = parts[1] != kNoGain;
  bool gainRead = true, peakRead = false;
  // A gain without the " dB" ending is refused; those three characters are cut off before the
  // number is read.
  if (record.track.hasGain)
    record.track.gain = parts[1].endsWith(" dB") ? parts[1].chopped(3).toDouble(&gainRead) : (gainRead = false);
  record.track.peak = parts[2].toDouble(&peakRead);
  // Skips the first three parts and their three semicolons: in "1;none;0.5;a;b" that is 1 + 4 + 3
  // + 3 = 11 bytes, which leaves the whole key "a;b".
  record.albumKey = data.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3);
  if (!gainRead || !peakRead || record.albumKey.isEmpty()) return std::nullopt;
  return record;
}

QByteArray AlbumStampData(const AlbumStamp& stamp) {
  return QByteArray(kVersion) + ';' + QByteArray::number(stamp.members) + ';' + stamp.digest;
}

std::optional<AlbumStamp> ParseAlbumStamp(const QByteArray& data) {
  const QList<QByteArray> parts = data.split(';');
  bool read = false;
  if (parts.size() != 3 || parts[0] != kVersion) return std::nullopt;
  AlbumStamp stamp{parts[1].toInt(&read), parts[2]};
  // A SHA-256 in hex has 64 digits. A count below 1 is refused, so the stamp of an empty list
  // cannot be read back.
  if (!read || stamp.members < 1 || stamp.digest.size() != 64) return std::nullopt;
  return stamp;
}

Result<ReplayGainRecord> ReadReplayGainRecord(int fd) {
  const Result<TagFrames> tag = ReadTagFrames(fd);
  if (!tag) return tag.failure();
  ReplayGainRecord record;
  // When an owner occurs twice the later frame wins, even if its contents cannot be parsed and so
  // clear the earlier result.
  for (const TagFrame& frame : tag->frames) {
    const std::unique_ptr<TagLib::ID3v2::Frame> parsed = Parsed(frame);
    if (IsAlbumValue(parsed.get())) record.albumValues = true;
    const auto* priv = dynamic_cast<const TagLib::ID3v2::PrivateFrame*>(parsed.get());
    if (priv && priv->owner() == kTrackRecordOwner) record.track = ParseTrackRecord(DataOf(*priv));
    if (priv && priv->owner() == kAlbumStampOwner) record.stamp = ParseAlbumStamp(DataOf(*priv));
  }
  return record;
}

Result<> WriteAlbumValues(const QString& mp3Path, const ReplayGainValues& album, const AlbumStamp& stamp,
                          const CommittedFile& committed, const std::function<void()>& beforeShowing) {
  const QByteArray frames = RenderAlbumGainFrames(album) + RenderPrivateFrame(kAlbumStampOwner, AlbumStampData(stamp));
  // Picks out the old album values and the old stamp; a track record matches neither test and
  // stays in the tag.
  const auto replaced = [](const TagFrame& frame) {
    const std::unique_ptr<TagLib::ID3v2::Frame> parsed = Parsed(frame);
    return IsAlbumValue(parsed.get()) || IsAlbumStamp(parsed.get());
  };
  return UpdateMp3InPlace(mp3Path, &committed,
                          [&](int fd) { return ReplaceLastFrames(fd, frames, replaced, beforeShowing); });
}

}  // namespace velmo
