#pragma once
// How one long source is cut into pieces that several LAME instances encode at once and the join
// puts back together as one stream. Pieces begin on MP3 frame boundaries of the whole stream, so
// frame i of a piece is frame firstMp3Frame + i of the whole-file encode, covering the same
// samples. Each piece after the first starts early by an overlap in which its encoder settles (its
// delay, the psychoacoustic history, the ATH adjustment), and each piece before the last reads on
// past its share, so the join can pick the frame where it goes over to the next piece from a
// window of candidates (see FrameJoin.h).

#include "velmo/engine/EncoderSettings.h"

#include <QString>
#include <sndfile.h>
#include <cstdint>
#include <vector>

namespace velmo {

// Sources shorter than this are encoded whole: the overlap would cost more than the pieces save.
inline constexpr int64_t kSplitMinimumSeconds = 300;
inline constexpr int kSplitMaximumPieces = 16;
// Frames a piece's encoder runs before the first frame the join may take from it.
inline constexpr int64_t kSplitSettleFrames = 48;
// Candidates on either side of a planned seam where the join may go over to the next piece.
inline constexpr int64_t kSplitSeamReach = 16;
// Frames a piece reads past its last candidate, so LAME's look-ahead sees real samples there.
inline constexpr int64_t kSplitTailFrames = 4;
// MP3 frames a piece encodes beyond its share, about: it settles, and reads past both seams.
inline constexpr int64_t kSplitOverlapFrames = kSplitSettleFrames + 2 * kSplitSeamReach + kSplitTailFrames;

struct SplitPiece {
  int64_t readFrom = 0;  // first source frame it reads
  int64_t readTo = 0;    // source frame where it stops reading (the last piece: the source's end)
  int64_t firstMp3Frame = 0;  // index in the whole stream of the piece's first MP3 frame
  // MP3 frames of the whole stream where the join may go over from this piece to the next: the
  // first frame it may take from the next piece is one of [seamFrom, seamTo]. Unused for the last.
  int64_t seamFrom = 0;
  int64_t seamTo = 0;
  // Sample bytes of the source (frames x channels x 2) the piece counts for in progress; the
  // shares of all pieces add up to the source's.
  uint64_t shareBytes = 0;
};

struct SplitPlan {
  int64_t sourceFrames = 0;
  int sourceChannels = 0;
  int inputRate = 0;       // the rate LAME reads (the settings' dwSampleRate)
  int outputRate = 0;      // the rate LAME encodes at
  int mp3FrameSamples = 0;  // 1152 or 576
  std::vector<SplitPiece> pieces;  // fewer than two: encode the source whole
  QString refusal;  // why LAME refused the settings; the whole-file encode reports it then

  bool isSplit() const { return pieces.size() > 1; }
  // The source frame where MP3 frame `mp3Frame` of the whole stream starts (rounded down).
  int64_t sourceFrameAt(int64_t mp3Frame) const;
};

// Whether a libsndfile source can be encoded in pieces: its length is known (and below a day, so
// the Info frame's 32-bit counts hold), it can seek, and seeking lands on the exact frame (the
// uncompressed formats and FLAC; not the lossy ones, whose seeks libsndfile approximates).
bool CanSplitSource(const SF_INFO& info);

// The sample bytes a piece of a source of `channels` channels reads beyond its share, about.
constexpr uint64_t SplitOverlapBytes(int channels) { return uint64_t(kSplitOverlapFrames) * 1152 * 2 * uint64_t(channels); }

// The pieces (at most kSplitMaximumPieces) for a source of sourceFrames frames of sourceChannels
// channels, encoded with settings (whose dwSampleRate is the rate LAME reads). Gives fewer pieces
// than wanted where pieces would be too short for their overlap; none when wanted < 2, when LAME
// refuses the settings or when the source is too short for two. Whether a source is long enough
// to be worth splitting (kSplitMinimumSeconds) is the caller's choice.
SplitPlan PlanSplit(int64_t sourceFrames, int sourceChannels, const EncoderSettings& settings, int wanted);

}  // namespace velmo
