/*
 * Gets a FLAC file's cue sheet as text. ReadFlacCueSheet prefers a CUESHEET comment, returned as
 * it is written, and otherwise builds a sheet from the CUESHEET metadata block. That block gives
 * positions in samples, so the sample rate from STREAMINFO is needed to turn them into the
 * minutes, seconds and frames of a sheet.
 */
#include "velmo/engine/FlacCueSheet.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/engine/CueSheet.h"
#include "velmo/engine/PathParts.h"

#include <FLAC/metadata.h>
#include <QFile>
#include <cstring>
#include <memory>

namespace velmo {
namespace {

struct MetadataDeleter {
  void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using Metadata = std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>;

// The value of the first comment of that name, in any case ("CUESHEET=...").
std::optional<QByteArray> CommentValue(const FLAC__StreamMetadata& tags, const QByteArray& name) {
  const FLAC__StreamMetadata_VorbisComment& comments = tags.data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    // Entries are measured by their stated length, and the value is copied out, so it outlives the
    // metadata block it came from.
    const QByteArray entry(reinterpret_cast<const char*>(comments.comments[i].entry),
                           qsizetype(comments.comments[i].length));
    const qsizetype equals = entry.indexOf('=');
    // An entry without "=" or with nothing before it has no name to match.
    if (equals > 0 && entry.left(equals).compare(name, Qt::CaseInsensitive) == 0) return entry.mid(equals + 1);
  }
  return std::nullopt;
}

// Rounds down to a whole CD frame. At 44100 Hz and 75 frames a second, 8000000 samples make 13605
// frames, written 03:01:30.
QByteArray CdTime(FLAC__uint64 samples, unsigned rate) {
  const FLAC__uint64 frames = samples * kCdFramesPerSecond / rate;
  return QStringLiteral("%1:%2:%3")
      .arg(frames / (60 * kCdFramesPerSecond), 2, 10, QChar(u'0'))
      .arg(frames / kCdFramesPerSecond % 60, 2, 10, QChar(u'0'))
      .arg(frames % kCdFramesPerSecond, 2, 10, QChar(u'0'))
      .toLatin1();
}

// The block as a sheet: a track numbered 170 (CD) or 255 is the lead-out, no track of its own.
QByteArray SheetText(const FLAC__StreamMetadata_CueSheet& cue, unsigned rate, const QString& fileName) {
  QByteArray text;
  // The field is a fixed array of 129 bytes, so the search for its end is bounded by that size;
  // the ISRC below is likewise held to 13.
  const QByteArray catalog(cue.media_catalog_number, qsizetype(strnlen(cue.media_catalog_number, 129)));
  if (!catalog.isEmpty()) text += "CATALOG " + catalog + "\n";
  text += "FILE \"" + fileName.toUtf8() + "\" WAVE\n";
  for (FLAC__uint32 t = 0; t < cue.num_tracks; ++t) {
    const FLAC__StreamMetadata_CueSheet_Track& track = cue.tracks[t];
    if (track.number == 170 || track.number == 255) continue;
    text += QStringLiteral("  TRACK %1 %2\n")
                .arg(track.number, 2, 10, QChar(u'0'))
                .arg(track.type == 0 ? QStringLiteral("AUDIO") : QStringLiteral("MODE1/2352"))
                .toLatin1();
    const QByteArray isrc(track.isrc, qsizetype(strnlen(track.isrc, 13)));
    if (!isrc.isEmpty()) text += "    ISRC " + isrc + "\n";
    // An index's offset counts from its track's start, while a sheet wants the position in the
    // file, hence the sum: a track at 441000 with an index at 88200 gives 529200, or 00:12:00 at
    // 44100 Hz.
    for (FLAC__byte i = 0; i < track.num_indices; ++i)
      text += QStringLiteral("    INDEX %1 ").arg(track.indices[i].number, 2, 10, QChar(u'0')).toLatin1() +
              CdTime(track.offset + track.indices[i].offset, rate) + "\n";
  }
  return text;
}

}  // namespace

std::optional<QByteArray> ReadFlacCueSheet(const QString& path) {
  const QByteArray name = PathBytes(path);
  FLAC__StreamMetadata* found = nullptr;
  if (FLAC__metadata_get_tags(name.constData(), &found)) {
    // libFLAC hands the block over to the caller on success, so it is owned from here and freed on
    // either way out.
    const Metadata tags(found);
    if (std::optional<QByteArray> sheet = CommentValue(*tags, "CUESHEET")) return sheet;
  }
  FLAC__StreamMetadata info{};
  found = nullptr;
  // A rate of zero is turned away here because CdTime divides by it. STREAMINFO is filled into a
  // local struct and needs no freeing, unlike the cue sheet block.
  if (!FLAC__metadata_get_streaminfo(name.constData(), &info) || info.data.stream_info.sample_rate == 0 ||
      !FLAC__metadata_get_cuesheet(name.constData(), &found))
    return std::nullopt;
  const Metadata cue(found);
  return SheetText(cue->data.cue_sheet, info.data.stream_info.sample_rate, FileNameOf(path));
}

}  // namespace velmo
