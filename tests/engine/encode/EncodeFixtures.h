#pragma once
// Running the encode routines on real files and reading their MP3 output back.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/MP3export.h"

#include <QString>
#include <sndfile.h>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmo::test {

// DefaultSettings with the given rate and mode, CBR at the given bit rate.
EncoderSettings CbrSettings(uint32_t sampleRate, int32_t mode = BE_MP3_MODE_STEREO,
                            uint32_t kbps = 128);
// VBR with the VBR header on; 0 for a limit leaves LAME's own.
EncoderSettings VbrSettings(uint32_t sampleRate, int32_t quality, uint32_t minKbps = 0,
                            uint32_t maxKbps = 0, int32_t mode = BE_MP3_MODE_STEREO);

// Records the progress calls; cancels at call number cancelAt (1-based; 0: never).
struct ProgressLog {
  struct Call {
    uint64_t done, total;
    const void* input;
    int output;
    int64_t outputSize;  // bytes in the output file when the report came
  };
  std::vector<Call> calls;
  size_t cancelAt = 0;
  TEncodeProgressEvent event();
};

struct SoundFileEncode {
  bool result = false;
  QString failure;
  SF_INFO info{};
  int64_t positionAfter = -1;  // frame position of the source afterwards
};

// Opens source with libsndfile and encodes it into a new file at mp3 with EncodeSndFile, then has
// LAME write its tag frame as the encoder thread does. adjust may change the SF_INFO handed to the
// routine.
SoundFileEncode EncodeSoundFile(const QString& source, const QString& mp3,
                              const EncoderSettings& settings, ProgressLog* progress = nullptr,
                              const std::function<void(SF_INFO&)>& adjust = {});

// Writes the input EncodePcmFile expects: a canonical 44-byte WAV header and 16-bit samples of a
// tone.
void WritePcmInput(const QString& path, int channels, int sampleRate, int64_t frames);

// Expects the MP3's ffprobe duration to be the source's within one frame, counting the fixed
// delay LAME adds in front and padding to whole frames.
void ExpectDurationOf(const QString& mp3, int64_t sourceFrames, int sourceRate);

// Expects a file mp3val finds no fault in and that holds nothing but MPEG frames.
void ExpectValidMp3(const QString& mp3);

// A file's bytes (empty, with a failed expectation, when it cannot be read).
QByteArray FileBytes(const QString& path);
// The MP3 EncodePcmSource makes of a source the registry opens, written to mp3 and read back.
QByteArray EncodedThroughTheInterface(const QString& source, const QString& mp3, const EncoderSettings& settings);

}  // namespace velmo::test
