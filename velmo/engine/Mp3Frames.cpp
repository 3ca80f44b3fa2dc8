/*
 * Reads and patches MPEG Layer III frames in memory. ParseMp3Header turns the four header bytes
 * into sizes and offsets, and the side information functions use its result to find their fields;
 * SetMainDataBegin also renews the frame's CRC through Mp3FrameCrc. LameCrc16 stands apart, a
 * table-driven checksum over any run of bytes. The functions take bare pointers, so the caller
 * must have the header, and where it is used the side information, in memory.
 */
#include "velmo/engine/Mp3Frames.h"

namespace velmo {
namespace {

constexpr int kBitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kBitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRatesV1[4] = {44100, 48000, 32000, 0};

// 144 and 72 are the samples per frame, 1152 or 576, divided by 8 bits. 128 kbps at 44100 Hz gives
// 417 bytes, or 418 with padding; the division must round down, as the padding bit makes up for
// the remainder.
int FrameBytes(bool mpeg1, int kbps, int rate, int padding) {
  return (mpeg1 ? 144 : 72) * kbps * 1000 / rate + padding;
}

// Reads fields most significant bit first.
class BitReader {
 public:
  explicit BitReader(const uint8_t* bytes) : bytes_(bytes) {}
  int read(int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i, ++position_)
      value = value << 1 | ((bytes_[position_ >> 3] >> (7 - (position_ & 7))) & 1);
    return value;
  }
  void skip(int bits) { position_ += bits; }

 private:
  const uint8_t* bytes_;
  int position_ = 0;
};

}  // namespace

std::optional<Mp3Header> ParseMp3Header(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  // Version 1 is reserved, and layer bits of 1 mean Layer III.
  if (versionBits == 1 || ((h[1] >> 1) & 3) != 1) return std::nullopt;
  const int bitrateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  // Index 0 is free format, whose frame length the header does not tell; 15 and rate index 3 are
  // not valid. Refusing them also keeps a zero rate out of the division in FrameBytes.
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  Mp3Header header;
  header.mpeg1 = versionBits == 3;
  // The bit is inverted: 0 means that a two-byte CRC follows the header and moves the side
  // information from offset 4 to 6.
  header.protectedByCrc = (h[1] & 1) == 0;
  header.mono = (h[3] >> 6) == 3;
  header.bitrateIndex = bitrateIndex;
  header.bitrateKbps = (header.mpeg1 ? kBitratesV1 : kBitratesV2)[bitrateIndex];
  // MPEG-2 halves the MPEG-1 rate and 2.5 quarters it: 44100 becomes 22050 or 11025.
  header.sampleRate = kRatesV1[rateIndex] / (header.mpeg1 ? 1 : versionBits == 2 ? 2 : 4);
  header.padding = (h[2] >> 1) & 1;
  header.frameBytes = FrameBytes(header.mpeg1, header.bitrateKbps, header.sampleRate, header.padding);
  header.samples = header.mpeg1 ? 1152 : 576;
  header.sideInfoOffset = header.protectedByCrc ? 6 : 4;
  header.sideInfoBytes = header.mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
  return header;
}

// The size this frame would have at another bit rate, its rate and padding kept; 0 for an index
// that has no bit rate.
int Mp3FrameBytesAt(const Mp3Header& header, int bitrateIndex) {
  if (bitrateIndex <= 0 || bitrateIndex >= 15) return 0;
  const int kbps = (header.mpeg1 ? kBitratesV1 : kBitratesV2)[bitrateIndex];
  return FrameBytes(header.mpeg1, kbps, header.sampleRate, header.padding);
}

// Every field must be read or skipped at its exact width, or all later ones shift. For MPEG-1
// stereo that is 9 + 3 + 8 bits and four times 59, in all 256 bits, the 32 bytes of sideInfoBytes.
Mp3SideInfo ParseMp3SideInfo(const Mp3Header& header, const uint8_t* frame) {
  BitReader bits(frame + header.sideInfoOffset);
  Mp3SideInfo side;
  const int channels = header.channels();
  if (header.mpeg1) {
    side.mainDataBegin = bits.read(9);
    bits.skip(channels == 1 ? 5 : 3);  // private bits
    bits.skip(4 * channels);           // scfsi
  } else {
    side.mainDataBegin = bits.read(8);
    bits.skip(channels == 1 ? 1 : 2);
  }
  for (int granule = 0; granule < header.granules(); ++granule) {
    for (int channel = 0; channel < channels; ++channel) {
      side.mainDataBits += bits.read(12);  // part2_3_length
      bits.skip(9 + 8);                    // big_values, global_gain
      bits.skip(header.mpeg1 ? 4 : 9);     // scalefac_compress
      int blockType = 0;
      // Both branches use up 22 bits, so the fields after them stay aligned.
      if (bits.read(1)) {  // window_switching_flag
        blockType = bits.read(2);
        bits.skip(1 + 2 * 5 + 3 * 3);  // mixed_block_flag, table_select, subblock_gain
      } else {
        bits.skip(3 * 5 + 4 + 3);  // table_select, region0_count, region1_count
      }
      bits.skip(header.mpeg1 ? 3 : 2);  // preflag (MPEG-1), scalefac_scale, count1table_select
      // Each granule overwrites the one before, so the last granule's type remains; 0 stands for
      // no window switching.
      side.lastBlockType[channel] = blockType;
    }
  }
  return side;
}

// mainDataBegin must fit its field: up to 511 in MPEG-1 (9 bits), 255 otherwise. In MPEG-1, 301 is
// stored as 150 in the first byte and 1 in the top bit of the second, whose other seven bits are
// kept.
void SetMainDataBegin(const Mp3Header& header, uint8_t* frame, int mainDataBegin) {
  uint8_t* side = frame + header.sideInfoOffset;
  if (header.mpeg1) {
    side[0] = static_cast<uint8_t>(mainDataBegin >> 1);
    side[1] = static_cast<uint8_t>((side[1] & 0x7F) | ((mainDataBegin & 1) << 7));
  } else {
    side[0] = static_cast<uint8_t>(mainDataBegin);
  }
  // Comes after the change, since the checksum covers the side information just written.
  if (header.protectedByCrc) {
    const uint16_t crc = Mp3FrameCrc(header, frame);
    frame[4] = static_cast<uint8_t>(crc >> 8);
    frame[5] = static_cast<uint8_t>(crc);
  }
}

uint16_t Mp3FrameCrc(const Mp3Header& header, const uint8_t* frame) {
  uint16_t crc = 0xFFFF;
  auto feed = [&crc](uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
      crc = static_cast<uint16_t>(crc << 1);
      if (top) crc ^= 0x8005;
    }
  };
  // Covers the last two header bytes and the side information, but neither the first two bytes nor
  // the stored CRC itself.
  feed(frame[2]);
  feed(frame[3]);
  for (int i = 0; i < header.sideInfoBytes; ++i) feed(frame[header.sideInfoOffset + i]);
  return crc;
}

namespace {

// The reflected table, so the checksum of a whole stream costs one look-up a byte.
struct LameCrcTable {
  uint16_t entries[256];
  constexpr LameCrcTable() : entries{} {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i);
      // 0xA001 is 0x8005 with its bits reversed, for taking each byte's lowest bit first.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
      entries[i] = crc;
    }
  }
};
constexpr LameCrcTable kLameCrcTable;

}  // namespace

// Passing one call's result as the next call's crc continues the sum, so a stream can be checked
// in pieces; size 0 returns crc unchanged.
uint16_t LameCrc16(const uint8_t* bytes, size_t size, uint16_t crc) {
  for (size_t i = 0; i < size; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ kLameCrcTable.entries[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

}  // namespace velmo
