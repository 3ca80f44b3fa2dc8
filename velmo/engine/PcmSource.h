#pragma once
// A source that yields PCM frames, 16-bit or at their full precision, whatever reads it: what a run needs of it before and
// while it encodes. One reader class stands behind it for each way of reading a source; the
// registry (SourceReaders.h) picks the class for a file.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/SourceCompleteness.h"
#include "velmo/engine/SourceIdentity.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

class PcmSource {
 public:
  virtual ~PcmSource() = default;
  PcmSource(const PcmSource&) = delete;
  PcmSource& operator=(const PcmSource&) = delete;

  // The frames it holds (0 when it cannot tell), at this rate, of this many channels.
  virtual int64_t frames() const = 0;
  virtual int sampleRate() const = 0;
  virtual int channels() const = 0;

  // Whether seek() lands on the very frame asked for, so that pieces of the source can be read
  // apart and joined without a gap or an overlap.
  virtual bool seeksExactly() const = 0;
  virtual Result<> seek(int64_t frame) = 0;
  // Reads up to `frames` frames from the current position into out (frames x channels samples),
  // in the source's own channel layout; fewer only where the data ends. Raises
  // velmo::Exception("Erreur de lecture") when reading fails.
  virtual size_t readFrames(int16_t* out, size_t frames) = 0;
  // Whether its samples hold more than 16 bits (24- and 32-bit integers, float). The encoders read
  // such a source by the float readFrames, all its bits kept; a source of 16 bits or fewer is read
  // by the 16-bit one, so its MP3 stays what it always was.
  virtual bool wideSamples() const = 0;
  // Reads as the 16-bit readFrames does, the samples as floats on the 16-bit scale
  // (SampleConversion.h).
  virtual size_t readFrames(float* out, size_t frames) = 0;
  // Tells a source that is read straight through from here that it may decode ahead on a thread of
  // its own (FFmpeg's reader does); a seek ends that. Nothing for the others.
  virtual void readAhead() {}

  // Whether frames() is the very count readFrames yields; otherwise it is the container's
  // estimate, for progress, and the data's end is the source's end.
  virtual bool lengthExact() const = 0;
  // The channels' positions as libsndfile's SF_CHANNEL_MAP_* values (what Downmix reads), empty
  // when the source names none.
  virtual std::vector<int> channelMap() const = 0;

  // What a job reports its progress against: frames x channels x 2 bytes.
  virtual uint64_t pcmBytes() const = 0;
  // The file that is read, as it was when it was opened; empty when it cannot be told.
  virtual const std::optional<SourceIdentity>& identity() const = 0;
  // What the source shows of being whole, for a job that read all of frames() from it: Shown
  // when its deletion may follow, Unchecked when it cannot tell. Fails, with why and without the
  // path, when the source is not whole after all (cut short, a header still open, damaged data):
  // such a job is Incomplete.
  virtual Result<Completeness> completeness() const = 0;
  // The file whose tags and pictures go with these frames.
  virtual const QString& tagFile() const = 0;

 protected:
  PcmSource() = default;
};

}  // namespace velmo
