/*
 * Decides whether a source can be encoded in pieces and works out where each piece starts, stops
 * and may hand over to the next. PlanSplit opens a LAME instance only to learn the rates and frame
 * size, lays evenly spaced seams over the MP3 frames, then widens each share by its overlap.
 * Positions are computed in MP3 frames and turned into source frames by sourceFrameAt, so the
 * rates must be set first.
 */
#include "velmo/engine/SplitPlan.h"

#include "velmo/engine/LameInstance.h"

#include <algorithm>
#include <numeric>

namespace velmo {
namespace {

// LAME's encoder delay: the whole stream holds this many samples more than the source in front.
constexpr int64_t kEncoderDelay = 576;
// A piece's share is at least this many times what it encodes for the join alone.
constexpr int64_t kShareToOverlap = 4;

}  // namespace

bool CanSplitSource(const SF_INFO& info) {
  // SF_COUNT_MAX is libsndfile's mark for an unknown length. The rate is tested here because the
  // next check divides by it.
  if (info.frames <= 0 || info.frames >= SF_COUNT_MAX || !info.seekable || info.samplerate <= 0 || info.channels < 1)
    return false;
  if (info.frames / info.samplerate > 24 * 3600) return false;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return false;
    default:
      return true;
  }
}

// Multiplies before dividing to keep precision: from 48000 to 44100 Hz with 1152 samples, frame 49
// starts exactly at 61440, while frame 1 rounds down to 1253. A refused plan has an outputRate of
// 0 and must not get here.
int64_t SplitPlan::sourceFrameAt(int64_t mp3Frame) const {
  return mp3Frame * mp3FrameSamples * inputRate / outputRate;
}

SplitPlan PlanSplit(int64_t sourceFrames, int sourceChannels, const EncoderSettings& settings, int wanted) {
  SplitPlan plan;
  plan.sourceFrames = sourceFrames;
  plan.sourceChannels = sourceChannels;
  const LameInstance probe(settings);
  if (!probe.isOpen()) {
    plan.refusal = probe.refusal();
    return plan;
  }
  plan.inputRate = probe.inputRate();
  plan.outputRate = probe.outputRate();
  plan.mp3FrameSamples = probe.frameSamples();
  if (wanted < 2 || sourceFrames <= 0 || sourceChannels < 1) return plan;

  const int64_t fs = plan.mp3FrameSamples;
  // Pieces start on frames whose first sample is a whole source frame even when LAME resamples.
  const int64_t step = plan.outputRate / std::gcd(fs * plan.inputRate, int64_t{plan.outputRate});
  const int64_t outputSamples = sourceFrames * plan.outputRate / plan.inputRate;
  const int64_t mp3Frames = (outputSamples + kEncoderDelay + fs - 1) / fs;
  const int64_t overlap = kSplitOverlapFrames + step;
  // At equal rates step is 1 and overlap 85, so each piece needs 340 MP3 frames and a split at
  // least 680. From 48000 to 44100 Hz step is 49, which raises the need to 532 each.
  const int64_t pieces = std::min<int64_t>({wanted, kSplitMaximumPieces, mp3Frames / (kShareToOverlap * overlap)});
  if (pieces < 2) return plan;

  std::vector<int64_t> seams(size_t(pieces + 1));  // planned first MP3 frame of each share
  // Rounds to the nearest frame: 1000 frames in 3 pieces give 0, 333, 667 and 1000.
  for (int64_t k = 0; k <= pieces; ++k) seams[size_t(k)] = (k * mp3Frames + pieces / 2) / pieces;
  const uint64_t frameBytes = 2 * uint64_t(sourceChannels);
  for (int64_t k = 0; k < pieces; ++k) {
    SplitPiece piece;
    const int64_t seam = seams[size_t(k)];
    // Rounding down to a multiple of step can only lengthen the settling: seam 1000 with step 49
    // gives 931, 53 frames before the first candidate at 984.
    piece.firstMp3Frame = k == 0 ? 0 : (seam - kSplitSeamReach - kSplitSettleFrames) / step * step;
    piece.readFrom = plan.sourceFrameAt(piece.firstMp3Frame);
    const bool last = k == pieces - 1;
    if (!last) {
      const int64_t next = seams[size_t(k + 1)];
      piece.seamFrom = next - kSplitSeamReach;
      piece.seamTo = next + kSplitSeamReach;
      piece.readTo = std::min(sourceFrames, plan.sourceFrameAt(piece.seamTo + kSplitTailFrames) + 1);
    } else {
      piece.readTo = sourceFrames;
    }
    // Neighbouring shares meet at the same rounded seam position, so they neither overlap nor
    // leave a gap.
    const int64_t shareFrom = k == 0 ? 0 : std::min(sourceFrames, plan.sourceFrameAt(seam));
    const int64_t shareTo = last ? sourceFrames : std::min(sourceFrames, plan.sourceFrameAt(seams[size_t(k + 1)]));
    piece.shareBytes = uint64_t(shareTo - shareFrom) * frameBytes;
    plan.pieces.push_back(piece);
  }
  return plan;
}

}  // namespace velmo
