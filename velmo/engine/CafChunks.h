#pragma once
// What a Core Audio Format file's own chunks state, read before any reader decodes it: the codec of
// its audio (the 'desc' chunk, always the first) and its count of frames (the 'pakt' chunk: FFmpeg's
// writer counts each packet whole, the last one's shortfall left in).

#include <cstdint>
#include <optional>

namespace velmo {

struct CafFacts {
  char formatId[4] = {};                // 'lpcm', 'alac', ... as mFormatID stores it
  uint32_t framesPerPacket = 0;         // 0: packets of varying frames
  std::optional<int64_t> validFrames;  // the packet table's count of frames, when it has one
  int32_t primingFrames = 0;           // frames before the audio that a decode leaves out
};

// The facts of the CAF file open on fd, read with pread (the descriptor's position is left alone);
// nothing when it is no CAF of version 1 whose first chunk is a whole 'desc'. Chunks are followed
// to the 'pakt' or the file's end; a chunk cut short ends the walk.
std::optional<CafFacts> ReadCafFacts(int fd);

// Whether the CAF file open on fd holds ALAC audio.
bool IsAlacInCaf(int fd);

}  // namespace velmo
