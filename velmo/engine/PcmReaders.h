#pragma once
// Sources of interleaved frames, in the source's own channel layout, for the encode routines.

#include <sndfile.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // Reads up to `frames` frames (frames × channels samples) into out; fewer only where the data
  // ends. Raises velmo::Exception("Erreur de lecture") when reading fails.
  virtual size_t read(int16_t* out, size_t frames) = 0;
  // Whether the samples hold more than 16 bits; they are then read by the float read, as floats
  // on the 16-bit scale (SampleConversion.h).
  virtual bool wide() const { return false; }
  virtual size_t read(float* out, size_t frames) = 0;
};

// Whether libsndfile's data holds more than 16 bits a sample: 24- and 32-bit integers, float.
bool HasWideSamples(const SF_INFO& info);

// A libsndfile source from its current position. Float and double data are read as floats and
// converted with clipping, since libsndfile hands them to 16-bit reads unscaled; wide integers are
// read as libsndfile's 32-bit ints by the float read.
class SndFileReader final : public FrameReader {
 public:
  // maxFrames: the most frames one read asks for (sizes the conversion buffer once).
  SndFileReader(SNDFILE* file, const SF_INFO& info, size_t maxFrames);
  size_t read(int16_t* out, size_t frames) override;
  bool wide() const override { return wide_; }
  size_t read(float* out, size_t frames) override;

 private:
  SNDFILE* file_;
  int channels_;
  bool floatData_;
  bool wide_;
  std::vector<float> floats_;  // empty unless the source holds float or double data
  std::vector<int32_t> ints_;  // empty until a float read of integer data
};

// Little-endian 16-bit samples from a file descriptor's current position.
class FdReader final : public FrameReader {
 public:
  FdReader(int fd, int channels) : fd_(fd), frameBytes_(2 * static_cast<size_t>(channels)) {}
  size_t read(int16_t* out, size_t frames) override;
  size_t read(float* out, size_t frames) override;

 private:
  int fd_;
  size_t frameBytes_;
  std::vector<int16_t> narrow_;  // for the float read
};

class PcmSource;

// Any reader's source, from its current position.
class PcmSourceReader final : public FrameReader {
 public:
  explicit PcmSourceReader(PcmSource& source) : source_(source) {}
  size_t read(int16_t* out, size_t frames) override;
  bool wide() const override;
  size_t read(float* out, size_t frames) override;

 private:
  PcmSource& source_;
};

}  // namespace velmo
