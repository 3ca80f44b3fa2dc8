#pragma once
// Whether a sound file holds less than its header says: a recording cut off, a copy not finished.

#include <sndfile.h>

namespace velmo {

// True when libsndfile found the file's sample data chunk ("data" of WAV, "SSND" of AIFF) shorter
// than its header gives, and so counts only the frames that are there. A header that gives no
// length (0 or 0xFFFFFFFF, as streaming writers leave it) promises nothing.
bool SoundFileCutShort(SNDFILE* file);

}  // namespace velmo
