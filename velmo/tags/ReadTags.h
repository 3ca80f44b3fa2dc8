#pragma once
// Reads a source's tags with TagLib: FLAC (Vorbis comments and pictures), WAV (an `id3 ` chunk,
// then RIFF INFO for what it lacks), AIFF (its ID3 chunk), Ogg Vorbis and Opus, and WMA/ASF
// attributes. Runs on the encoder thread.

#include "velmo/tags/SourceTags.h"

#include <QString>

namespace velmo {

// Empty when the file has no tags, or is of a kind or in a state TagLib cannot read.
SourceTags ReadSourceTags(const QString& path);

}  // namespace velmo
