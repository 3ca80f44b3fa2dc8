#pragma once
// Turns a BE_CONFIG into libmp3lame settings (before lame_init_params).

#include "lame_enc/lame_enc.h"

#include <lame/lame.h>

namespace lame_enc {

// Quality (lame_set_quality) of the nPreset values that are plain quality levels.
constexpr int kNormalQuality = 5;
constexpr int kHighQuality = 2;
constexpr int kLowQuality = 7;
// Speech needs little above this; the bits go to the band that carries it.
constexpr int kVoiceLowpassHz = 12000;

// Number of interleaved channels a stream of this mode reads.
constexpr int ChannelsOfMode(int32_t mode) { return mode == BE_MP3_MODE_MONO ? 1 : 2; }

// Callers learn of failures from the results; LAME's own console chatter would only be noise.
void SilenceLame(lame_t flags);

// Applies every field that libmp3lame knows to flags fresh from lame_init. Returns
// BE_ERR_SUCCESSFUL, or the reason the configuration cannot be encoded.
BE_ERR ConfigureLame(lame_t flags, const BE_CONFIG& config);

}  // namespace lame_enc
