#pragma once
// Asks libsndfile for a sound file's channels and sample rate before it is encoded.

#include <QString>
#include <cstdint>

namespace velmo {

#pragma pack(push, 1)
// Laid out like the "fmt " chunk of a RIFF WAVE file.
struct FmtChunk {
  char chunkId[4];
  uint32_t chunkSize;
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(FmtChunk) == 24);

// Fills channels, sample rate and 16 bits per sample; a file libsndfile cannot open shows
// "Unknown file format of file %s" through the prompts and gives 0 channels and 0 Hz. A path that
// is no regular file (a FIFO, a folder) is not opened and counts as such a file.
void ProbeSoundFile(const QString& path, FmtChunk& result);

}  // namespace velmo
