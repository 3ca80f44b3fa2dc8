/*
 * Checks the structure, then hands its fields to LAME's setters in a fixed order: input rate and
 * channels, frame header flags, constant or variable bit rate, preset, and last the quality word.
 * The first setting LAME refuses stops the chain and comes back as one parameter error. The speech
 * preset needs a second, short-lived lame_t, configured by calling ConfigureLame again on a
 * changed copy. For the caller's own handle, lame_init_params is left to the caller.
 */
#include "lame_enc/LameConfig.h"

#include <cstdarg>

namespace lame_enc {
namespace {

void Quiet(const char*, va_list) {}

}  // namespace

void SilenceLame(lame_t flags) {
  lame_set_errorf(flags, Quiet);
  lame_set_debugf(flags, Quiet);
  lame_set_msgf(flags, Quiet);
}

namespace {

using Settings = decltype(BE_CONFIG::format.LHV1);

bool SetMode(lame_t flags, int32_t mode) {
  switch (mode) {
    case BE_MP3_MODE_STEREO: return lame_set_mode(flags, STEREO) == 0;
    case BE_MP3_MODE_JSTEREO: return lame_set_mode(flags, JOINT_STEREO) == 0;
    case BE_MP3_MODE_DUALCHANNEL: return lame_set_mode(flags, DUAL_CHANNEL) == 0;
    case BE_MP3_MODE_MONO: return lame_set_mode(flags, MONO) == 0;
    default: return false;
  }
}

bool SetVbr(lame_t flags, const Settings& s) {
  vbr_mode mode;
  switch (s.nVbrMethod) {
    case VBR_METHOD_DEFAULT: mode = vbr_default; break;
    case VBR_METHOD_OLD: mode = vbr_rh; break;
    // Both values select the same LAME mode.
    case VBR_METHOD_NEW:
    case VBR_METHOD_MTRH: mode = vbr_mtrh; break;
    case VBR_METHOD_ABR: mode = vbr_abr; break;
    default: return false;
  }
  if (lame_set_VBR(flags, mode) != 0) return false;
  // Out-of-range qualities are clamped to 0..9 by LAME itself.
  lame_set_VBR_q(flags, s.nVBRQuality);
  if (mode == vbr_abr) {
    // Takes bits or kilobits per second: 128000 becomes 128, while 128 is below 1000 and passes
    // unchanged.
    const uint32_t kbps = s.dwVbrAbr_bps >= 1000 ? s.dwVbrAbr_bps / 1000 : s.dwVbrAbr_bps;
    if (lame_set_VBR_mean_bitrate_kbps(flags, static_cast<int>(kbps)) != 0) return false;
  }
  // A zero limit is skipped, so LAME's own bound stays in force.
  if (s.dwBitrate != 0 && lame_set_VBR_min_bitrate_kbps(flags, static_cast<int>(s.dwBitrate)) != 0)
    return false;
  if (s.dwMaxBitrate != 0 &&
      lame_set_VBR_max_bitrate_kbps(flags, static_cast<int>(s.dwMaxBitrate)) != 0)
    return false;
  return true;
}

bool SetPreset(lame_t flags, int32_t preset) {
  switch (preset) {
    case LQP_NOPRESET: return true;
    case LQP_NORMAL: return lame_set_quality(flags, kNormalQuality) == 0;
    case LQP_HIGH: return lame_set_quality(flags, kHighQuality) == 0;
    case LQP_LOW: return lame_set_quality(flags, kLowQuality) == 0;
    case LQP_VOICE:
      // Mode and bit rate stay what the caller chose (the output rate too, see ConfigureLame).
      return lame_set_quality(flags, kNormalQuality) == 0 &&
             lame_set_lowpassfreq(flags, kVoiceLowpassHz) == 0;
    // lame_set_preset returns the preset applied rather than 0, hence the different test.
    case LQP_R3MIX: return lame_set_preset(flags, R3MIX) >= 0;
    default: return false;
  }
}

// The output rate LAME picks for these settings at normal quality. A low-pass filter on its own
// would make LAME resample to a lower rate, which speech tuning must not do.
int OutputRateWithoutVoiceTuning(const BE_CONFIG& config) {
  BE_CONFIG plain = config;
  // Besides giving the rate wanted, this ends the recursion: the nested ConfigureLame call sees no
  // LQP_VOICE and so starts no further probe.
  plain.format.LHV1.nPreset = LQP_NORMAL;
  lame_t probe = lame_init();
  if (!probe) return 0;
  SilenceLame(probe);
  int rate = 0;
  // LAME settles the output rate only in lame_init_params, so the probe has to go that far. On
  // failure the rate stays 0, which ConfigureLame turns into an error.
  if (ConfigureLame(probe, plain) == BE_ERR_SUCCESSFUL && lame_init_params(probe) >= 0)
    rate = lame_get_out_samplerate(probe);
  lame_close(probe);
  return rate;
}

// The quality word counts only when its high byte is the complement of its low byte.
void SetQualityWord(lame_t flags, uint16_t word) {
  const unsigned low = word & 0xFFu;
  const unsigned high = word >> 8;
  // 0xFA05 passes, since 0xFA is the complement of 0x05, and sets quality 5. A plain 5 has a high
  // byte of 0 and is ignored, as is a zeroed field, so the preset's quality stands.
  if (high == (~low & 0xFFu) && low <= 9) lame_set_quality(flags, static_cast<int>(low));
}

}  // namespace

BE_ERR ConfigureLame(lame_t flags, const BE_CONFIG& config) {
  if (config.dwConfig != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
  const Settings& s = config.format.LHV1;
  // The size expected is that of the whole BE_CONFIG, not of the LHV1 part that holds the field.
  if (s.dwStructSize != sizeof(BE_CONFIG)) return BE_ERR_INVALID_FORMAT;
  if (s.dwSampleRate < BE_MIN_SAMPLE_RATE || s.dwSampleRate > BE_MAX_SAMPLE_RATE)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;

  bool ok = lame_set_in_samplerate(flags, static_cast<int>(s.dwSampleRate)) == 0 &&
            lame_set_num_channels(flags, ChannelsOfMode(s.nMode)) == 0 && SetMode(flags, s.nMode);
  // Zero leaves the choice of output rate to LAME.
  if (ok && s.dwReSampleRate != 0)
    ok = lame_set_out_samplerate(flags, static_cast<int>(s.dwReSampleRate)) == 0;
  ok = ok && lame_set_copyright(flags, s.bCopyright != 0) == 0 &&
       lame_set_original(flags, s.bOriginal != 0) == 0 &&
       lame_set_extension(flags, s.bPrivate != 0) == 0 &&
       lame_set_error_protection(flags, s.bCRC != 0) == 0 &&
       lame_set_emphasis(flags, static_cast<int>(s.dwEmphasis)) == 0 &&
       // Off leaves LAME's own default, which is stricter than its "off".
       (!s.bStrictIso || lame_set_strict_ISO(flags, 1) == 0) &&
       lame_set_disable_reservoir(flags, s.bNoRes != 0) == 0 &&
       lame_set_bWriteVbrTag(flags, s.bWriteVBRHeader != 0) == 0;
  // dwBitrate changes meaning here: the lower limit with VBR, the rate itself without.
  if (ok && s.bEnableVBR) {
    ok = SetVbr(flags, s);
  } else if (ok) {
    ok = lame_set_VBR(flags, vbr_off) == 0 &&
         (s.dwBitrate == 0 || lame_set_brate(flags, static_cast<int>(s.dwBitrate)) == 0);
  }
  ok = ok && SetPreset(flags, s.nPreset);
  // An explicit resample rate was already set above and needs no probe.
  if (ok && s.nPreset == LQP_VOICE && s.dwReSampleRate == 0) {
    const int rate = OutputRateWithoutVoiceTuning(config);
    ok = rate > 0 && lame_set_out_samplerate(flags, rate) == 0;
  }
  // Runs last so that a valid word overrides the quality the preset has just set.
  if (ok) SetQualityWord(flags, s.nQuality);
  return ok ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_FORMAT_PARAMETERS;
}

}  // namespace lame_enc
