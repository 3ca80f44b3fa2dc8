#include "velmo/engine/WavFile.h"

#include <algorithm>
#include <cstring>


namespace velmo {
namespace {

void Put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

uint32_t Capped(uint64_t value) { return uint32_t(std::min<uint64_t>(value, UINT32_MAX)); }

// libsndfile's own limit, so no source of either encode routine has more. The encode buffers grow
// with the channel count: a header claiming 59,392 channels at 721 kHz asked for 2 GB.
constexpr int kMaxWavChannels = 1024;

}  // namespace

WavHeaderBytes WavHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                         uint64_t dataBytes) {
  WavHeaderBytes h{};
  const uint16_t blockAlign = uint16_t(channels * ((bitsPerSample + 7) / 8));
  std::copy_n("RIFF", 4, h.begin());
  Put32(&h[4], Capped(dataBytes + kWavHeaderSize - 8));
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], channels);
  Put32(&h[24], samplesPerSec);
  Put32(&h[28], samplesPerSec * blockAlign);
  Put16(&h[32], blockAlign);
  Put16(&h[34], bitsPerSample);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(&h[40], Capped(dataBytes));
  return h;
}

int WavHeaderChannels(const WavHeaderBytes& h) {
  if (std::memcmp(h.data(), "RIFF", 4) != 0 || std::memcmp(h.data() + 8, "WAVEfmt ", 8) != 0) return 0;
  if (Get16(&h[20]) != 1 /* PCM */ || Get16(&h[34]) != 16) return 0;
  const int channels = Get16(&h[22]);
  return channels <= kMaxWavChannels ? channels : 0;
}

}  // namespace velmo
