#pragma once
// A source's tags from whichever library reads its container: TagLib first; for a source read
// through FFmpeg whose tags TagLib does not find (Matroska, a TTA with APE tags), FFmpeg's metadata
// and attached pictures, mapped into the same fields.

#include "velmo/engine/SourceReaders.h"
#include "velmo/tags/SourceTags.h"

#include <QString>

namespace velmo {

// kind is the reader the source goes to; only an Ffmpeg source loads FFmpeg for its tags, from
// `opened` when that is the path's FFmpeg source already open, else opening it.
SourceTags ReadTagsOfSource(const QString& path, SourceReaderKind kind, const PcmSource* opened = nullptr);
// The same, for the reader its content goes to without the WMA reader (which TagLib's ASF covers).
SourceTags ReadTagsOfSource(const QString& path);

}  // namespace velmo
