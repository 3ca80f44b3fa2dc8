/*
 * Sets up one LAME encoder from a job's settings and runs samples through it, appending the MP3
 * bytes to the caller's buffer. The constructor leaves either a ready encoder or a refusal text
 * with flags_ null; the other calls hand flags_ straight to LAME, so they need an open instance.
 * Encoding and flushing grow the buffer by a worst-case bound, then cut it back to what LAME
 * wrote. The tag frame is asked for last, after the flush.
 */
#include "velmo/engine/LameInstance.h"

#include "lame_enc/LameConfig.h"
#include "velmo/engine/BeConfig.h"

#include <lame/lame.h>

namespace velmo {

LameInstance::LameInstance(const EncoderSettings& settings) {
  const BE_CONFIG config = BuildBeConfig(settings);
  lame_t flags = lame_init();
  if (!flags) {
    refusal_ = BeConfigRefusalReason(config, BE_ERR_NO_MORE_HANDLES);
    return;
  }
  lame_enc::SilenceLame(flags);
  BE_ERR error = lame_enc::ConfigureLame(flags, config);
  if (error == BE_ERR_SUCCESSFUL && lame_init_params(flags) < 0) error = BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (error != BE_ERR_SUCCESSFUL) {
    lame_close(flags);
    refusal_ = BeConfigRefusalReason(config, error);
    return;
  }
  // Set only once LAME has accepted everything; a refused handle was closed above, so the
  // destructor has nothing to close.
  flags_ = flags;
  channels_ = lame_get_num_channels(flags);
  inputRate_ = lame_get_in_samplerate(flags);
}

LameInstance::~LameInstance() {
  if (flags_) lame_close(flags_);
}

int LameInstance::outputRate() const { return lame_get_out_samplerate(flags_); }

int LameInstance::encoderDelay() const { return lame_get_encoder_delay(flags_); }
int LameInstance::encoderPadding() const { return lame_get_encoder_padding(flags_); }
int LameInstance::frameSamples() const { return lame_get_framesize(flags_); }

int LameInstance::maxBitrateKbps() const {
  if (lame_get_VBR(flags_) == vbr_off) return lame_get_brate(flags_);
  const int top = lame_get_out_samplerate(flags_) >= 32000 ? 320 : 160;
  // A VBR maximum counts only when set and below the top: 192 gives 192 at 44100 Hz but 160 at
  // 22050 Hz.
  const int limit = lame_get_VBR_max_bitrate_kbps(flags_);
  return limit > 0 && limit < top ? limit : top;
}

size_t LameInstance::outputBound(size_t frames) const {
  // LAME's worst case for n samples per channel is 1.25 n + 7200 bytes; n counts output samples,
  // and resampling up makes more of them than went in.
  const uint64_t out = uint64_t(frames) * uint64_t(outputRate()) / uint64_t(inputRate_) + 1 + uint64_t(frameSamples());
  // For 1152 frames at equal rates and a frame length of 1152, out is 2305 and the bound 2305 +
  // 576 + 7200 = 10081 bytes.
  return size_t(out + out / 4 + 7200);
}

bool LameInstance::encode(const int16_t* samples, size_t frames, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  const size_t bound = outputBound(frames);
  out.resize(at + bound);
  const int n = static_cast<int>(frames);
  const int produced =
      channels_ == 1 ? lame_encode_buffer(flags_, samples, samples, n, out.data() + at, static_cast<int>(bound))
                     : lame_encode_buffer_interleaved(flags_, const_cast<short*>(samples), n, out.data() + at,
                                                      static_cast<int>(bound));
  // Zero bytes is a success, as LAME holds samples back until it can write a frame; on a negative
  // result out returns to its former length.
  out.resize(at + size_t(produced > 0 ? produced : 0));
  return produced >= 0;
}

bool LameInstance::encode(const float* samples, size_t frames, std::vector<uint8_t>& out) {
  const float* left = samples;
  const float* right = samples;
  // LAME's float call takes the channels apart, so stereo is split into buffers kept between
  // calls; mono passes the same samples as both sides.
  if (channels_ == 2) {
    left_.resize(frames);
    right_.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      left_[i] = samples[2 * i];
      right_[i] = samples[2 * i + 1];
    }
    left = left_.data();
    right = right_.data();
  }
  const size_t at = out.size();
  const size_t bound = outputBound(frames);
  out.resize(at + bound);
  const int produced =
      lame_encode_buffer_float(flags_, left, right, static_cast<int>(frames), out.data() + at, static_cast<int>(bound));
  out.resize(at + size_t(produced > 0 ? produced : 0));
  return produced >= 0;
}

bool LameInstance::flush(std::vector<uint8_t>& out) {
  const size_t at = out.size();
  const size_t bound = outputBound(0);
  out.resize(at + bound);
  const int produced = lame_encode_flush(flags_, out.data() + at, static_cast<int>(bound));
  out.resize(at + size_t(produced > 0 ? produced : 0));
  return produced >= 0;
}

std::vector<uint8_t> LameInstance::tagFrame() const {
  // Called without a buffer, LAME returns the size the tag frame needs, so the second call must
  // return that same size.
  std::vector<uint8_t> frame(lame_get_lametag_frame(flags_, nullptr, 0));
  if (frame.empty() || lame_get_lametag_frame(flags_, frame.data(), frame.size()) != frame.size()) return {};
  return frame;
}

}  // namespace velmo
