/*
 * Tells whether a source's tags hold any text: the first non-empty field settles it, pictures
 * aside.
 */
#include "velmo/tags/SourceTags.h"

namespace velmo {

bool SourceTags::hasText() const {
  for (const QString* field : {&title, &artist, &album, &albumArtist, &track, &disc, &date, &genre,
                               &composer, &comment, &isrc, &catalog})
    if (!field->isEmpty()) return true;
  return false;
}

}  // namespace velmo
