#pragma once
// PCM-to-MP3 encode routines over LAME's stream interface. Both run on the encoder thread, write
// LAME's MP3 bytes in blocks of several chunks (all written before each progress report), and raise
// velmo::Exception with a short French message when reading, encoding or writing fails.

#include "velmo/engine/EncodeOutcome.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/Loudness.h"

#include <sndfile.h>
#include <QString>
#include <cstdint>
#include <functional>

namespace velmo {

// Progress after every 128th chunk: bytes done, bytes in all, the input handle the routine was given
// (the file descriptor for EncodePcmFile, the SNDFILE* for EncodeSndFile), the output descriptor, and
// the cancel flag, which the callback sets to stop the encoding.
using TEncodeProgressEvent =
    std::function<void(uint64_t done, uint64_t total, const void* input, int output, bool& cancel)>;

// Encodes the raw samples of an open file that starts with a 44-byte WAV header (its channel count
// tells how the samples are laid out). Completed when everything was encoded; Refused when LAME
// refused the settings (nothing read or written; the reason says why); Stopped when the callback
// cancelled. A loudness meter, when given, measures the MP3 as a player plays it: every frame LAME
// writes is decoded in the same pass (see PlayedLoudness.h); the MP3 is the same with or without it.
EncodeOutcome EncodePcmFile(int input, int output, EncoderSettings settings,
                            const TEncodeProgressEvent& progress, LoudnessMeter* loudness = nullptr);

// Encodes a source opened with libsndfile; info is the SF_INFO that sf_open filled. Ends as
// EncodePcmFile does, and measures as it does.
EncodeOutcome EncodeSndFile(SNDFILE* input, int output, const SF_INFO& info, EncoderSettings settings,
                            const TEncodeProgressEvent& progress, LoudnessMeter* loudness = nullptr);

class PcmSource;

// Encodes a source from its current position through its PcmSource interface, for readers other
// than libsndfile's. A source whose length is not exact is read to where its data ends; its
// length only scales the progress. Ends and measures as EncodePcmFile does; the progress's input
// handle is the source.
EncodeOutcome EncodePcmSource(PcmSource& input, int output, EncoderSettings settings,
                              const TEncodeProgressEvent& progress, LoudnessMeter* loudness = nullptr);

}  // namespace velmo
