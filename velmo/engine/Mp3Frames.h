#pragma once
// MPEG audio Layer III frames as the split encode reads and rewrites them: the header, the side
// information that says where a frame's main data lies in the bit reservoir and how long it is,
// and the two CRC-16 variants (the frame's own protection word, LAME's tag checksums).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmo {

struct Mp3Header {
  bool mpeg1 = false;     // else MPEG-2 or 2.5 (one granule per frame)
  bool protectedByCrc = false;
  bool mono = false;
  int bitrateIndex = 0;
  int bitrateKbps = 0;
  int sampleRate = 0;
  int padding = 0;
  int frameBytes = 0;      // the whole frame, header included
  int samples = 0;         // per channel: 1152 (MPEG-1) or 576
  int sideInfoOffset = 0;  // 4, or 6 behind the CRC word
  int sideInfoBytes = 0;   // 17/32 (MPEG-1 mono/other), 9/17 (MPEG-2 and 2.5)

  int channels() const { return mono ? 1 : 2; }
  int granules() const { return mpeg1 ? 2 : 1; }
  // Bytes of main data the frame's own slot carries: what follows the side information.
  int payloadBytes() const { return frameBytes - sideInfoOffset - sideInfoBytes; }
  // The farthest main_data_begin may point back (9 bits for MPEG-1, 8 for the others).
  int maxMainDataBegin() const { return mpeg1 ? 511 : 255; }
};

// A Layer III header of a known bit rate and rate at bytes[0..3]; nullopt for anything else (free
// format included).
std::optional<Mp3Header> ParseMp3Header(const uint8_t* bytes);

// The frame size of a header with another bit-rate index (the padding bit kept); 0 when invalid.
int Mp3FrameBytesAt(const Mp3Header& header, int bitrateIndex);

struct Mp3SideInfo {
  int mainDataBegin = 0;  // bytes before the frame's payload where its main data starts
  int mainDataBits = 0;   // part2_3_length of every granule and channel together
  // Block type (0 long, 1 start, 2 short, 3 stop) of the frame's last granule, per channel: the
  // window whose second half a decoder overlaps with the next frame's first granule.
  int lastBlockType[2] = {0, 0};

  int mainDataBytes() const { return (mainDataBits + 7) / 8; }
};

// Reads the side information of a frame whose header is `header` (frame points at the header).
Mp3SideInfo ParseMp3SideInfo(const Mp3Header& header, const uint8_t* frame);

// Rewrites main_data_begin in the frame's side information, and its CRC word when it has one.
void SetMainDataBegin(const Mp3Header& header, uint8_t* frame, int mainDataBegin);

// The frame's protection word: CRC-16 (0x8005, start 0xFFFF) of header bytes 2-3 and the side info.
uint16_t Mp3FrameCrc(const Mp3Header& header, const uint8_t* frame);

// LAME's tag checksum (CRC-16 0x8005 reflected, start 0), continued from crc over bytes.
uint16_t LameCrc16(const uint8_t* bytes, size_t size, uint16_t crc = 0);

}  // namespace velmo
