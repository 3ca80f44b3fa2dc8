/*
 * Patches the Xing/Info tag frame of an MP3 stream in place once the stream's totals are known,
 * and reads the encoder delay and padding back from such a frame. The seek table has to be filled
 * into the facts before the rewrite copies them into the frame. Both the rewrite and the read
 * first locate the tag, then LAME's extension behind it, with offset 0 meaning absent.
 */
#include "velmo/engine/InfoFrame.h"

#include "velmo/engine/Mp3Frames.h"

#include <algorithm>
#include <cstring>

namespace velmo {
namespace {

constexpr uint32_t kAllFields = 0x0F;  // frames, bytes, seek table, quality
constexpr size_t kXingFieldsBytes = 4 + 4 + 4 + 4 + 100 + 4;
// Offsets in LAME's extension, which follows the Xing fields.
constexpr size_t kLameMusicLength = 28;
constexpr size_t kLameMusicCrc = 32;
constexpr size_t kLameTagCrc = 34;
constexpr size_t kLameDelayPadding = 21;
constexpr size_t kLameBytes = 36;

void PutBigEndian32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

uint32_t BigEndian32(const uint8_t* at) {
  // Each byte is widened before its shift, since a promoted int would overflow at 24 bits for
  // bytes from 0x80 up.
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// Where "Xing" or "Info" starts: right after the side information; 0 when the frame has none.
size_t TagOffset(const std::vector<uint8_t>& frame) {
  if (frame.size() < 4) return 0;
  const auto header = ParseMp3Header(frame.data());
  if (!header || size_t(header->frameBytes) != frame.size()) return 0;
  // LAME puts the tag where the side information ends without a CRC word, with one or not.
  const size_t at = 4 + size_t(header->sideInfoBytes);
  // Room for all the Xing fields is checked here, so callers can index them without further bounds
  // checks.
  if (at + kXingFieldsBytes > frame.size()) return 0;
  if (std::memcmp(&frame[at], "Xing", 4) != 0 && std::memcmp(&frame[at], "Info", 4) != 0) return 0;
  return at;
}

size_t LameOffset(const std::vector<uint8_t>& frame, size_t tag) {
  const size_t lame = tag + kXingFieldsBytes;
  if (lame + kLameBytes > frame.size() || std::memcmp(&frame[lame], "LAME", 4) != 0) return 0;
  return lame;
}

}  // namespace

void FillSeekTable(InfoFrameFacts& facts, const std::vector<uint32_t>& frameOffsets, uint64_t audioBytes) {
  const size_t frames = frameOffsets.size();
  for (size_t i = 0; i < 100; ++i) {
    if (frames == 0 || audioBytes == 0) {
      facts.toc[i] = uint8_t(i * 256 / 100);
      continue;
    }
    // Entry i points at the frame i percent into the stream: with 200 frames, entry 50 takes frame
    // 100, and an offset of half the audio bytes gives 128.
    const uint64_t offset = frameOffsets[std::min(frames - 1, i * frames / 100)];
    facts.toc[i] = uint8_t(std::min<uint64_t>(255, offset * 256 / audioBytes));
  }
}

bool RewriteInfoFrame(std::vector<uint8_t>& frame, const InfoFrameFacts& facts) {
  const size_t tag = TagOffset(frame);
  // An absent field would shift those after it, so the fixed offsets below hold only when all four
  // flags are set; otherwise the frame stays untouched.
  if (tag == 0 || (BigEndian32(&frame[tag + 4]) & kAllFields) != kAllFields) return false;
  PutBigEndian32(&frame[tag + 8], facts.audioFrames);
  PutBigEndian32(&frame[tag + 12], facts.streamBytes);
  std::memcpy(&frame[tag + 16], facts.toc, sizeof facts.toc);
  if (const size_t lame = LameOffset(frame, tag)) {
    PutBigEndian32(&frame[lame + kLameMusicLength], facts.streamBytes);
    frame[lame + kLameMusicCrc] = uint8_t(facts.musicCrc >> 8);
    frame[lame + kLameMusicCrc + 1] = uint8_t(facts.musicCrc);
    // Computed last, because it covers every frame byte before it, including the fields just
    // written.
    const uint16_t crc = LameCrc16(frame.data(), lame + kLameTagCrc);
    frame[lame + kLameTagCrc] = uint8_t(crc >> 8);
    frame[lame + kLameTagCrc + 1] = uint8_t(crc);
  }
  return true;
}

bool ReadDelayAndPadding(const std::vector<uint8_t>& frame, int* delay, int* padding) {
  const size_t tag = TagOffset(frame);
  const size_t lame = tag ? LameOffset(frame, tag) : 0;
  if (lame == 0) return false;
  // Two 12-bit values share three bytes: 0x24 0x04 0x50 gives delay 0x240 (576) and padding 0x450
  // (1104).
  const uint8_t* at = &frame[lame + kLameDelayPadding];
  *delay = at[0] << 4 | at[1] >> 4;
  *padding = (at[1] & 0x0F) << 8 | at[2];
  return true;
}

}  // namespace velmo
