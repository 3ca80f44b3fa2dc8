#pragma once
// The canonical 44-byte header of a 16-bit PCM WAV file, which the WMA conversion writes before its
// decoded samples and the PCM encode routine reads back.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmo {

inline constexpr size_t kWavHeaderSize = 44;
using WavHeaderBytes = std::array<uint8_t, kWavHeaderSize>;

// The header of a PCM WAV file with dataBytes sample bytes (sizes capped at 32 bits).
WavHeaderBytes WavHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                         uint64_t dataBytes);

// Channel count of a canonical header of 16-bit PCM; 0 when the bytes are not one or claim more
// than 1024 channels.
int WavHeaderChannels(const WavHeaderBytes& header);

}  // namespace velmo
