/*
 * Renders ReplayGain values as ID3v2.3 frames and puts them into the padding of an MP3's tag, so
 * the audio behind it never moves. The render functions fill a throwaway TagLib tag, and FramesOf
 * cuts out its frames. The track's frames go in at the place GainRoom names while the MP3 is still
 * being written. The album's go into the finished file through UpdateMp3InPlace, which opens and
 * checks it, then leaves the writing to a callback.
 */
#include "velmo/tags/ReplayGainTags.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/diagnostics/WriteAll.h"
#include "velmo/tags/AlbumRecord.h"
#include "velmo/tags/TagText.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <taglib/id3v2tag.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>

namespace velmo {
namespace {

const char* const kTrackGain = "REPLAYGAIN_TRACK_GAIN";
const char* const kTrackPeak = "REPLAYGAIN_TRACK_PEAK";
const char* const kAlbumGain = kAlbumGainDescription;
const char* const kAlbumPeak = kAlbumPeakDescription;
const char* const kReference = "REPLAYGAIN_REFERENCE_LOUDNESS";

// Rounded to the decimals written, without a "-0.00".
double Rounded(double value, double scale) {
  const double rounded = std::round(value * scale) / scale;
  // For example, -0.004 at scale 100 becomes -0.4 and rounds to -0.0, which compares equal to 0
  // and is printed as "0.00 dB".
  return rounded == 0 ? 0.0 : rounded;
}

// Latin-1 text, which every ReplayGain reader takes; the values are ASCII.
void AddFrame(TagLib::ID3v2::Tag& tag, const char* description, const QString& value) {
  // addFrame hands the frame to the tag, which deletes it, so it must not be freed here.
  auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
  frame->setDescription(description);
  frame->setText(ToTagLib(value));
  tag.addFrame(frame);
}

// The frames as TagLib renders them in an ID3v2.3 tag, without the tag's header and padding.
QByteArray FramesOf(const TagLib::ID3v2::Tag& tag) {
  const TagLib::ByteVector rendered = tag.render(TagLib::ID3v2::v3);
  const QByteArray bytes(rendered.data(), qsizetype(rendered.size()));
  const Result<TagLayout> layout = ParseTagLayout(bytes);
  if (!layout) return {};
  // Offsets count from the tag's first byte: with paddingStart at 130, the 120 bytes after the
  // ten-byte header are the frames.
  return bytes.mid(10, layout->paddingStart - 10);
}

QString ErrnoText(const QString& what) { return what + QStringLiteral(": ") + SystemText(errno); }

}  // namespace

QString GainText(double gain) { return QString::asprintf("%.2f dB", Rounded(gain, 100)); }
QString PeakText(double peak) { return QString::asprintf("%.6f", Rounded(peak, 1e6)); }
QString ReferenceLoudnessText() { return QStringLiteral("-18.00 LUFS"); }

QByteArray RenderTrackGainFrames(const ReplayGainValues& track) {
  TagLib::ID3v2::Tag tag;
  if (track.hasGain) AddFrame(tag, kTrackGain, GainText(track.gain));
  AddFrame(tag, kTrackPeak, PeakText(track.peak));
  AddFrame(tag, kReference, ReferenceLoudnessText());
  return FramesOf(tag);
}

QByteArray RenderAlbumGainFrames(const ReplayGainValues& album) {
  TagLib::ID3v2::Tag tag;
  if (album.hasGain) AddFrame(tag, kAlbumGain, GainText(album.gain));
  AddFrame(tag, kAlbumPeak, PeakText(album.peak));
  return FramesOf(tag);
}

QByteArray RenderPrivateFrame(const char* owner, const QByteArray& data) {
  TagLib::ID3v2::Tag tag;
  auto* frame = new TagLib::ID3v2::PrivateFrame;
  frame->setOwner(owner);
  frame->setData(TagLib::ByteVector(data.constData(), unsigned(data.size())));
  tag.addFrame(frame);
  return FramesOf(tag);
}

Result<> WriteTrackGain(int destination, const GainRoom& room, const ReplayGainValues& track,
                        const QByteArray& albumKey) {
  QByteArray frames = RenderTrackGainFrames(track);
  if (!albumKey.isEmpty()) frames += RenderPrivateFrame(kTrackRecordOwner, TrackRecordData({track, albumKey}));
  if (room.paddingStart < 0) return Failure(QStringLiteral("the MP3 has no tag with room for ReplayGain"));
  // Frames that fill the room to its last byte still fit: a start of 1000 and an end of 1512 take
  // up to 512 bytes.
  if (room.end - room.paddingStart < frames.size())
    return Failure(QStringLiteral("the ID3v2 tag has room for %1 bytes of frames, not %2")
                       .arg(room.end - room.paddingStart)
                       .arg(frames.size()));
  // One plain write, first frame ID included, is enough while no reader sees the file; a finished
  // MP3 needs the hidden write of WriteFramesIntoPadding.
  if (!WriteAll(destination, frames.constData(), size_t(frames.size()), room.paddingStart))
    return Failure(ErrnoText(QStringLiteral("writing the ID3v2 tag failed")));
  return {};
}

Result<> UpdateMp3InPlace(const QString& mp3Path, const CommittedFile* committed,
                          const std::function<Result<>(int fd)>& updateOf) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which S_ISREG then turns away. Without
  // committed, a link at the path is followed.
  const int fd = ::open(PathBytes(mp3Path).constData(),
                        O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (committed ? O_NOFOLLOW : 0));
  if (fd < 0 && committed && errno == ELOOP)
    return Failure(QStringLiteral("%1: album values skipped: a symbolic link stands at its name now").arg(mp3Path));
  if (fd < 0) return Failure(ErrnoText(QStringLiteral("%1: cannot open the file").arg(mp3Path)));
  struct stat st {};
  Result<> update;
  // The checks look at the open descriptor, so they hold for the very file updateOf writes to,
  // even if the name passes to another file meanwhile.
  if (::fstat(fd, &st) != 0)
    update = Failure(ErrnoText(QStringLiteral("%1: cannot read the file's state").arg(mp3Path)));
  else if (!S_ISREG(st.st_mode))
    update = Failure(QStringLiteral("%1: not a regular file").arg(mp3Path));
  else if (const Result<> same = committed ? StillTheFileCommitted(st, *committed) : Result<>(); !same)
    update = Failure(QStringLiteral("%1: album values skipped: %2").arg(mp3Path, same.reason()));
  else
    update = updateOf(fd);
  // A close error counts only when nothing failed before it, so the first reason survives.
  if (::close(fd) != 0 && update) update = Failure(ErrnoText(QStringLiteral("closing the file failed")));
  // Reasons from updateOf and from the close lack the path; those set above already begin with it.
  if (!update && !update.reason().startsWith(mp3Path)) return Failure(mp3Path + QStringLiteral(": ") + update.reason());
  return update;
}

Result<> WriteAlbumGain(const QString& mp3Path, const ReplayGainValues& album,
                        const std::function<void()>& beforeShowing, const CommittedFile* committed) {
  return UpdateMp3InPlace(mp3Path, committed, [&](int fd) {
    // Naming both descriptions as unique makes a second call fail instead of adding duplicate
    // frames.
    return WriteFramesIntoPadding(fd, RenderAlbumGainFrames(album),
                                  {QString::fromLatin1(kAlbumGain), QString::fromLatin1(kAlbumPeak)}, beforeShowing);
  });
}

}  // namespace velmo
