/*
 * Lays the CUE sheet's non-empty track fields over the tags of its image and returns the result.
 */
#include "velmo/run/TrackTags.h"

#include <utility>

namespace velmo {

SourceTags TrackTags(const CueTags& sheet, SourceTags image) {
  // Each second member is a reference into the by-value image, so assigning to field changes what
  // is returned.
  const std::pair<const QString&, QString&> fields[] = {
      {sheet.title, image.title},     {sheet.artist, image.artist},   {sheet.album, image.album},
      {sheet.albumArtist, image.albumArtist}, {sheet.track, image.track}, {sheet.disc, image.disc},
      {sheet.date, image.date},       {sheet.genre, image.genre},     {sheet.composer, image.composer},
      {sheet.comment, image.comment}, {sheet.isrc, image.isrc},       {sheet.catalog, image.catalog}};
  for (const auto& [given, field] : fields)
    if (!given.isEmpty()) field = given;
  return image;
}

}  // namespace velmo
