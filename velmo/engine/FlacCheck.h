#pragma once
// A FLAC stream decoded once more by libFLAC, which checks every frame's CRC and the audio against
// the MD5 sum of STREAMINFO: libsndfile reads FLAC without either check, and stops quietly where a
// cut stream ends.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/SourceCompleteness.h"

namespace velmo {

// Decodes the FLAC stream open on fd from its start (the descriptor is read through a duplicate;
// its own position is left alone). Shown when STREAMINFO states the total samples and exactly
// those decode, matching its MD5 sum when it has one; Unchecked when the total is 0 ("not known")
// and the stream ends on a whole frame. Fails with why it is not whole: a damaged or cut frame,
// fewer or more samples than stated, audio that does not match the MD5 sum.
Result<Completeness> CheckFlacStream(int fd);

}  // namespace velmo
