#pragma once
// One libmp3lame encoder configured exactly as beInitStream configures it for a job's settings, for
// the pieces of a split encode, which need what the stream interface keeps inside: the output
// rate, the frame length, and the tag frame of each instance. The one owner of its lame_t.

#include "velmo/engine/EncoderSettings.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct lame_global_struct;

namespace velmo {

class LameInstance {
 public:
  // Configures and initialises LAME; when it refuses the settings, isOpen() is false and refusal()
  // says why, in the words of the whole-file encode.
  explicit LameInstance(const EncoderSettings& settings);
  ~LameInstance();
  LameInstance(const LameInstance&) = delete;
  LameInstance& operator=(const LameInstance&) = delete;

  bool isOpen() const { return flags_ != nullptr; }
  const QString& refusal() const { return refusal_; }
  int channels() const { return channels_; }  // interleaved channels it reads: 1 or 2
  int inputRate() const { return inputRate_; }
  int outputRate() const;
  int frameSamples() const;  // per channel: 1152 or 576
  int maxBitrateKbps() const;  // the highest bit rate a frame may have
  int encoderDelay() const;    // samples LAME puts before the first input sample
  int encoderPadding() const;  // samples after the last, once flushed
  // Most bytes one encode call of `frames` input frames, or the flush, may return.
  size_t outputBound(size_t frames) const;

  // Encodes interleaved frames, appending the MP3 bytes to out. False when LAME fails.
  bool encode(const int16_t* samples, size_t frames, std::vector<uint8_t>& out);
  // The same from floats on the 16-bit scale (SampleConversion.h), as beEncodeChunkFloat takes them.
  bool encode(const float* samples, size_t frames, std::vector<uint8_t>& out);
  // Flushes the last frames into out. False when LAME fails.
  bool flush(std::vector<uint8_t>& out);
  // The Xing/Info and LAME tag frame of what was encoded (after flush); empty when LAME has none.
  std::vector<uint8_t> tagFrame() const;

 private:
  lame_global_struct* flags_ = nullptr;
  QString refusal_;
  int channels_ = 0;
  int inputRate_ = 0;
  std::vector<float> left_, right_;  // a float call's channels apart
};

}  // namespace velmo
