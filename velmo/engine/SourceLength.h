#pragma once
// What a sound file's header says of its length: whether it gives one at all (a recorder writing
// the file leaves it open), and whether the file holds less (a recording cut off, a copy not
// finished).

#include <sndfile.h>

namespace velmo {

struct HeaderLength {
  // False when the header leaves the length open: a RIFF or FORM size of 0 or 0xFFFFFFFF, a sample
  // data chunk ("data" of WAV, "SSND" of AIFF) of 0xFFFFFFFF, or of 0 while sample data follows,
  // an AU data size of -1, or of 0 while sample data follows, a W64 or RF64 size smaller than the
  // file (what a writer leaves until it finishes), a CAF header libsndfile cannot follow. Such a file may still be being written: what was read of it is no
  // proof it was read whole.
  bool stated = true;
  // True when libsndfile found the sample data chunk shorter than its header gives, and so counts
  // only the frames that are there.
  bool cutShort = false;
  // True when the format states its length in a field libsndfile counts the frames by (WAV, AIFF,
  // AU, W64, RF64, CAF), and the header agrees with the file in every size it gives: reading all the
  // frames libsndfile counts is then reading all the header states. False for every other format.
  bool checked = false;
};

// From libsndfile's log of the header it parsed when the file was opened.
HeaderLength ReadHeaderLength(SNDFILE* file);

}  // namespace velmo
