/*
 * Fills a source's tags from TagLib and turns to FFmpeg's metadata only when TagLib gave nothing
 * and the source's reader is FFmpeg. The two are never mixed: one tag found by TagLib is enough to
 * leave FFmpeg's unread. An FFmpeg source that is already open is used again, which saves opening
 * the file twice.
 */
#include "velmo/run/SourceTagsOf.h"

#include "velmo/engine/FfmpegSource.h"
#include "velmo/tags/ReadTags.h"

namespace velmo {
namespace {

// "n/total" from FFmpeg's number, or from a number and a total its demuxer keeps apart.
QString NumberOf(const FfmpegMetadata& metadata, const char* number, std::initializer_list<const char*> totals) {
  const QString n = metadata.value(number).trimmed();
  // A number that already has its total, as "3/12", is kept, and a total without a number is
  // dropped. "3" with a "tracktotal" of "12" becomes "3/12".
  if (n.isEmpty() || n.contains(u'/')) return n;
  for (const char* key : totals)
    if (const QString total = metadata.value(key).trimmed(); !total.isEmpty()) return n + u'/' + total;
  return n;
}

int PictureType(const QString& comment) {
  // FFmpeg's names of ID3v2's picture types; a picture without one is taken as the cover.
  if (comment.isEmpty() || comment.compare(QLatin1String("Cover (front)"), Qt::CaseInsensitive) == 0)
    return kFrontCoverPicture;
  // 4 is ID3v2's back cover and 0 its "other", which takes every remaining name.
  return comment.compare(QLatin1String("Cover (back)"), Qt::CaseInsensitive) == 0 ? 4 : 0;
}

SourceTags TagsOfMetadata(const FfmpegMetadata& metadata) {
  SourceTags tags;
  // A blank value does not end the search, so an empty "album_artist" still lets "albumartist"
  // count.
  const auto first = [&metadata](std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      if (const QString value = metadata.value(key).trimmed(); !value.isEmpty()) return value;
    return QString();
  };
  tags.title = first({"title"});
  tags.artist = first({"artist"});
  tags.album = first({"album"});
  tags.albumArtist = first({"album_artist", "albumartist"});
  tags.track = NumberOf(metadata, "track", {"tracktotal", "totaltracks"});
  tags.disc = NumberOf(metadata, "disc", {"disctotal", "totaldiscs"});
  tags.date = first({"date", "year", "date_released"});
  tags.genre = first({"genre"});
  tags.composer = first({"composer"});
  tags.comment = first({"comment", "description"});
  for (const FfmpegMetadata::Picture& picture : metadata.pictures)
    tags.pictures.push_back({PictureType(picture.comment), picture.mimeType, {}, picture.data});
  return tags;
}

}  // namespace

SourceTags ReadTagsOfSource(const QString& path, SourceReaderKind kind, const PcmSource* opened) {
  SourceTags tags = ReadSourceTags(path);
  if (!tags.empty() || kind != SourceReaderKind::Ffmpeg) return tags;
  // The cast gives null both for no source and for another reader's, and the path is then opened
  // here.
  if (const auto* ffmpeg = dynamic_cast<const FfmpegSource*>(opened)) return TagsOfMetadata(ffmpeg->metadata());
  const Result<std::unique_ptr<FfmpegSource>> source = FfmpegSource::Open(path);
  // A failed open is no error to the caller: it gets the empty tags.
  return source ? TagsOfMetadata((*source)->metadata()) : tags;
}

SourceTags ReadTagsOfSource(const QString& path) { return ReadTagsOfSource(path, ChooseSourceReader(path, false)); }

}  // namespace velmo
