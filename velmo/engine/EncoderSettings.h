#pragma once
// The per-job encoder settings: LAME's BE_CONFIG block (LHV1 layout) without its leading dwConfig
// word, so it can be copied byte for byte behind that word when a job is encoded.

#include "lame_enc/lame_enc.h"  // the nMode (BE_MP3_MODE_*) and nPreset (LQP_*) values

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmo {

#pragma pack(push, 1)
struct EncoderSettings {
  uint32_t dwStructVersion;
  uint32_t dwStructSize;
  uint32_t dwSampleRate;
  uint32_t dwReSampleRate;
  int32_t nMode;
  uint32_t dwBitrate;
  uint32_t dwMaxBitrate;
  int32_t nPreset;
  uint32_t dwMpegVersion;
  uint32_t dwPsyModel;
  uint32_t dwEmphasis;
  int32_t bPrivate;
  int32_t bCRC;
  int32_t bCopyright;
  int32_t bOriginal;
  int32_t bWriteVBRHeader;
  int32_t bEnableVBR;
  int32_t nVBRQuality;
  uint32_t dwVbrAbr_bps;
  int32_t nVbrMethod;
  int32_t bNoRes;
  int32_t bStrictIso;
  uint16_t nQuality;
  uint8_t btReserved[238];
};
#pragma pack(pop)

static_assert(sizeof(EncoderSettings) == 328);
static_assert(offsetof(EncoderSettings, nMode) == 16);
static_assert(offsetof(EncoderSettings, nPreset) == 28);
static_assert(offsetof(EncoderSettings, bWriteVBRHeader) == 60);
static_assert(offsetof(EncoderSettings, nVBRQuality) == 68);
static_assert(offsetof(EncoderSettings, nQuality) == 88);
static_assert(offsetof(EncoderSettings, btReserved) == 90);

// Records store true as -1 (all bits set) and read any non-zero value as true.
constexpr int32_t kRecordTrue = -1;
constexpr int32_t RecordBool(bool value) { return value ? kRecordTrue : 0; }

extern const EncoderSettings DefaultSettings;

// List position of the bit-rate lists ("8Kbps" .. "320Kbps") -> kbit/s.
inline constexpr std::array<uint32_t, 17> BitrateTable = {8,  16, 24,  32,  40,  48,  56,  64, 80,
                                                          96, 112, 128, 160, 192, 224, 256, 320};
// Position of the minimum and maximum lists that means "no limit" (LAME's own limit, 0 in the record).
inline constexpr int kNoBitrateLimitIndex = 17;

// Position of the "Mode" radio group ("Stereo", "Join stereo", "Mono") -> nMode.
inline constexpr std::array<int32_t, 3> ModeTable = {BE_MP3_MODE_STEREO, BE_MP3_MODE_JSTEREO,
                                                     BE_MP3_MODE_MONO};
// The radio group's words, in ModeTable's order: every place that names a mode to the user says
// what the options dialog says.
inline constexpr std::array<const char*, 3> ModeNames = {"Stereo", "Join stereo", "Mono"};

// Position of the quality list ("Normal", "High", "Low", "Voice") -> nPreset. Every writer of
// nPreset goes through this one table.
inline constexpr std::array<int32_t, 4> QualityTable = {LQP_NORMAL, LQP_HIGH, LQP_LOW, LQP_VOICE};
// The quality list's words, in QualityTable's order.
inline constexpr std::array<const char*, 4> QualityNames = {"Normal", "High", "Low", "Voice"};

// Number of channels LAME reads for a record's nMode.
constexpr int ChannelsForMode(int32_t mode) { return mode == BE_MP3_MODE_MONO ? 1 : 2; }

}  // namespace velmo
