#pragma once
// Reads a source's tags with TagLib: FLAC (Vorbis comments and pictures), WAV (an `id3 ` chunk,
// then RIFF INFO for what it lacks), AIFF (its ID3 chunk), Ogg Vorbis and Opus, WMA/ASF
// attributes, MP4 atoms, APE tags (Monkey's Audio, WavPack, Musepack), TTA and MP3 ID3v2 tags.
// Runs on the encoder thread.

#include "velmo/tags/SourceTags.h"

#include <QString>

namespace velmo {

// Empty when the file has no tags, or is of a kind or in a state TagLib cannot read.
SourceTags ReadSourceTags(const QString& path);

}  // namespace velmo
