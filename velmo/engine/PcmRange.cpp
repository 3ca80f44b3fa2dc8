/*
 * Presents a stretch of another source's frames under its own numbering from 0. Open places the
 * inner source at first; reads then pass straight through, cut at the end by position_. That count
 * and the inner source's position have to move together, so seek and readWithin change both.
 */
#include "velmo/engine/PcmRange.h"

#include <algorithm>

namespace velmo {

PcmRange::PcmRange(std::unique_ptr<PcmSource> whole, int64_t first, std::optional<int64_t> end)
    : whole_(std::move(whole)), first_(first), end_(end) {}

Result<std::unique_ptr<PcmRange>> PcmRange::Open(std::unique_ptr<PcmSource> whole, int64_t first,
                                                 std::optional<int64_t> end) {
  std::unique_ptr<PcmRange> range(new PcmRange(std::move(whole), first, end));
  if (range->whole_->seeksExactly()) {
    // Seeks the inner source directly: position_ is already 0, which stands for frame first.
    if (const Result<> at = range->whole_->seek(first); !at) return Failure(at.reason());
    return range;
  }
  // A reader that cannot land on a frame reads its way there, from its start.
  std::vector<int16_t> skipped(size_t(4096) * size_t(std::max(1, range->channels())));
  // Frames are decoded and thrown away: first = 10000 takes reads of at most 4096, 4096 and 1808.
  // The last is capped so that no frame of the range is lost.
  for (int64_t left = first; left > 0;) {
    const size_t got = range->whole_->readFrames(skipped.data(), size_t(std::min<int64_t>(left, 4096)));
    if (got == 0) return Failure(QStringLiteral("it ends before frame %1").arg(first));
    left -= int64_t(got);
  }
  return range;
}

// An end before first counts as an empty range, not a negative length.
int64_t PcmRange::frames() const {
  const int64_t end = end_ ? *end_ : whole_->frames();
  return std::max<int64_t>(0, end - first_);
}

uint64_t PcmRange::pcmBytes() const { return uint64_t(frames()) * uint64_t(channels()) * 2; }

Result<> PcmRange::seek(int64_t frame) {
  // With first = 1000, seek(50) goes to inner frame 1050. position_ keeps its old value when the
  // seek fails.
  if (const Result<> at = whole_->seek(first_ + frame); !at) return at;
  position_ = frame;
  return {};
}

template <typename Sample>
size_t PcmRange::readWithin(Sample* out, size_t frames) {
  // With first 1000, end 1500 and position_ 450, a request for 4096 frames becomes 50. At or past
  // the end the clamp gives 0 and the inner source isn't read.
  if (end_) frames = size_t(std::clamp<int64_t>(*end_ - first_ - position_, 0, int64_t(frames)));
  const size_t got = frames == 0 ? 0 : whole_->readFrames(out, frames);
  position_ += int64_t(got);
  return got;
}

size_t PcmRange::readFrames(int16_t* out, size_t frames) { return readWithin(out, frames); }

size_t PcmRange::readFrames(float* out, size_t frames) { return readWithin(out, frames); }

Result<std::unique_ptr<PcmSource>> OpenSourceOrTrack(const QString& path, SourceReaderKind kind,
                                                     const std::optional<CueTrackJob>& track) {
  return OpenSourceOrTrack(path, SourceChoice{kind, nullptr}, track);
}

Result<std::unique_ptr<PcmSource>> OpenSourceOrTrack(const QString& path, SourceChoice&& choice,
                                                     const std::optional<CueTrackJob>& track) {
  Result<std::unique_ptr<PcmSource>> whole = OpenPcmSource(path, std::move(choice));
  if (!whole || !track) return whole;
  Result<std::unique_ptr<PcmRange>> range = PcmRange::Open(std::move(*whole), track->firstFrame, track->endFrame);
  if (!range) return Failure(range.reason());
  return std::unique_ptr<PcmSource>(std::move(*range));
}

}  // namespace velmo
