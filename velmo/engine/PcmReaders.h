#pragma once
// Sources of interleaved 16-bit frames, in the source's own channel layout, for the encode routines.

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
};

// A libsndfile source from its current position. Float and double data are read as floats and
// converted with clipping, since libsndfile hands them to 16-bit reads unscaled.
class SndFileReader final : public FrameReader {
 public:
  // maxFrames: the most frames one read asks for (sizes the conversion buffer once).
  SndFileReader(SNDFILE* file, const SF_INFO& info, size_t maxFrames);
  size_t read(int16_t* out, size_t frames) override;

 private:
  SNDFILE* file_;
  int channels_;
  std::vector<float> floats_;  // empty unless the source holds float or double data
};

// Little-endian 16-bit samples from a file descriptor's current position.
class FdReader final : public FrameReader {
 public:
  FdReader(int fd, int channels) : fd_(fd), frameBytes_(2 * static_cast<size_t>(channels)) {}
  size_t read(int16_t* out, size_t frames) override;

 private:
  int fd_;
  size_t frameBytes_;
};

class PcmSource;

// Any reader's source, from its current position.
class PcmSourceReader final : public FrameReader {
 public:
  explicit PcmSourceReader(PcmSource& source) : source_(source) {}
  size_t read(int16_t* out, size_t frames) override;

 private:
  PcmSource& source_;
};

}  // namespace velmo
