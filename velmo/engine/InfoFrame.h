#pragma once
// The Xing/Info frame with LAME's tag for a stream that no single LAME instance wrote: the
// frame of the instance that encoded the stream's end (its delay and padding hold for the whole
// stream), with the counts, seek table and checksums rewritten for the whole.

#include <cstdint>
#include <vector>

namespace velmo {

struct InfoFrameFacts {
  uint32_t audioFrames = 0;  // frames after the tag frame
  uint32_t streamBytes = 0;  // the tag frame and every frame after it
  uint8_t toc[100] = {};
  uint16_t musicCrc = 0;     // LameCrc16 of the frames after the tag frame
};

// Seek table: entry i is where i percent of the frames have gone by, in 256ths of the audio bytes.
// frameOffsets: each audio frame's offset from the first one; audioBytes: their sum.
void FillSeekTable(InfoFrameFacts& facts, const std::vector<uint32_t>& frameOffsets, uint64_t audioBytes);

// Writes the facts into a tag frame as LAME lays it out (frame count, byte count, seek table,
// music length, music CRC, tag CRC). False, with the frame unchanged, when it holds no Xing/Info
// tag with all four fields.
bool RewriteInfoFrame(std::vector<uint8_t>& frame, const InfoFrameFacts& facts);

// Encoder delay and padding from a LAME tag frame; false when it has no LAME tag.
bool ReadDelayAndPadding(const std::vector<uint8_t>& frame, int* delay, int* padding);

}  // namespace velmo
