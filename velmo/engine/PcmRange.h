#pragma once
// A stretch of frames of another source, as a source of its own: a track of a disc image is encoded
// from its image's frames [first, end) as any file is from all of its own.

#include "velmo/engine/CueTracks.h"
#include "velmo/engine/PcmSource.h"
#include "velmo/engine/SourceReaders.h"

#include <memory>
#include <optional>

namespace velmo {

class PcmRange final : public PcmSource {
 public:
  // Positions whole at first (by seek where the source seeks exactly, else by reading up to it);
  // fails when it cannot. No end: to the whole's end.
  static Result<std::unique_ptr<PcmRange>> Open(std::unique_ptr<PcmSource> whole, int64_t first,
                                                std::optional<int64_t> end);

  int64_t frames() const override;
  int sampleRate() const override { return whole_->sampleRate(); }
  int channels() const override { return whole_->channels(); }
  bool seeksExactly() const override { return whole_->seeksExactly(); }
  Result<> seek(int64_t frame) override;
  size_t readFrames(int16_t* out, size_t frames) override;
  bool wideSamples() const override { return whole_->wideSamples(); }
  void readAhead() override { whole_->readAhead(); }
  size_t readFrames(float* out, size_t frames) override;
  // A range with an end is exactly that long; one to the whole's end is as exact as the whole.
  bool lengthExact() const override { return end_.has_value() || whole_->lengthExact(); }
  std::vector<int> channelMap() const override { return whole_->channelMap(); }
  uint64_t pcmBytes() const override;
  const std::optional<SourceIdentity>& identity() const override { return whole_->identity(); }
  // A track says nothing of its image being whole: it never lets the image go.
  Result<Completeness> completeness() const override { return Completeness::Unchecked; }
  const QString& tagFile() const override { return whole_->tagFile(); }

 private:
  PcmRange(std::unique_ptr<PcmSource> whole, int64_t first, std::optional<int64_t> end);
  template <typename Sample>
  size_t readWithin(Sample* out, size_t frames);

  std::unique_ptr<PcmSource> whole_;
  int64_t first_;
  std::optional<int64_t> end_;
  int64_t position_ = 0;  // frames of the range read so far
};

// The source at path by the registry's reader of that kind (OpenPcmSource), or with a track only
// the track's frames of it.
Result<std::unique_ptr<PcmSource>> OpenSourceOrTrack(const QString& path, SourceReaderKind kind,
                                                     const std::optional<CueTrackJob>& track);
// The same with the source the reader's choice opened, when it opened one (OpenPcmSource).
Result<std::unique_ptr<PcmSource>> OpenSourceOrTrack(const QString& path, SourceChoice&& choice,
                                                     const std::optional<CueTrackJob>& track);

}  // namespace velmo
