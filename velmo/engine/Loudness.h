#pragma once
// EBU R128 loudness (ITU-R BS.1770) and sample peak for ReplayGain 2.0 track and album gain,
// measured with libebur128 in the encode's own pass: on the MP3 the encoder writes, decoded as a
// player plays it (see PlayedLoudness.h), or on PCM handed to the meter.

#include <ebur128.h>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace velmo {

// ReplayGain 2.0's reference level: a track measured at this loudness gets a gain of 0 dB.
inline constexpr double kReplayGainReferenceLufs = -18.0;

// The frames of an encode that a meter counts: those from firstFrame on, at most frameCount of
// them. A piece of a split track that LAME is given with some overlap counts only its own frames,
// so that no frame of the track is counted twice.
struct MeasureWindow {
  uint64_t firstFrame = 0;
  uint64_t frameCount = std::numeric_limits<uint64_t>::max();
};

// The window of one piece of a split track: the piece is encoded from track frame encodedFrom on
// and owns the track's frames [ownedFrom, ownedTo). Its meter's 400 ms blocks then fall on the same
// 100 ms grid as one measurement of the whole track would, and each block is counted by exactly one
// piece: a piece also measures the up to 400 ms before ownedFrom that the previous piece's last
// blocks could not hold. When the piece's encoding starts later than that, the blocks over the
// boundary are lost (about 0.3 s of the track).
MeasureWindow PieceWindow(uint64_t encodedFrom, uint64_t ownedFrom, uint64_t ownedTo, unsigned long sampleRate);

// One libebur128 state (integrated loudness and sample peak) for one track or one piece of it.
// The encode routine that is given the meter starts it as played, gives it every byte of MP3 LAME
// writes and finishes it with LAME's padding; the meter outlives the encode so that an album can be
// measured over its tracks' meters together. Decoding and libebur128 run on a thread of the
// meter's own, in batches, so that measuring adds next to nothing to the encoding's time.
// A window counts frames of what is measured: the decoded, trimmed MP3 (its frames at the MP3's
// rate, the window's given at the rate LAME reads and scaled), or the PCM added.
class LoudnessMeter {
 public:
  explicit LoudnessMeter(MeasureWindow window = {});
  ~LoudnessMeter();
  // A meter moved from is not used again.
  LoudnessMeter(LoudnessMeter&& other) noexcept;
  LoudnessMeter& operator=(LoudnessMeter&& other) noexcept;

  // Channels: 1 or 2, as LAME reads them. Raises velmo::Exception when libebur128 refuses them.
  // A second start begins the measurement anew.
  void start(int channels, unsigned long sampleRate);
  // Interleaved float frames of the started channel count (1.0 full scale; beyond it measured as it
  // is), in the order they play; frames outside the window are passed over. Nothing before start.
  void add(const float* frames, size_t count);
  // Measures the MP3 stream an encoder writes, from its first byte (LAME's placeholder for its tag)
  // on, as it plays: encoderDelay is LAME's (lame_get_encoder_delay), inputRate the rate LAME
  // reads. The channels and rate are the MP3's. A second start begins the measurement anew.
  void startPlayed(int encoderDelay, unsigned long inputRate);
  // MP3 bytes in the order LAME gives them. Nothing unless started as played.
  void addMp3(const uint8_t* bytes, size_t size);
  // Measures what is still queued and ends the meter's thread; encoderPadding (LAME's, after its
  // flush) trims a played stream's end. Raises velmo::Exception when libebur128 refused the MP3's
  // channels or rate or ran out of memory. Later calls, and calls before start, do nothing.
  void finish(int encoderPadding = 0);

  bool started() const;
  // Frames measured (waits as peak does).
  uint64_t framesCounted() const;
  // Largest absolute sample value measured, 1.0 for full scale (more for a decode above it); 0 when
  // nothing was counted. Waits for a meter not finished yet.
  double peak() const;
  // libebur128's state, all samples measured (waits as peak does); null before start, and for a
  // played stream of which nothing was decoded.
  ebur128_state* state() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A measured loudness as ReplayGain values.
struct ReplayGain {
  double loudness = -std::numeric_limits<double>::infinity();  // LUFS
  double peak = 0;                                              // 1.0 = full scale, may exceed it
  // False when no 400 ms block rose above the absolute gate of -70 LUFS (silence, or a track
  // shorter than one block): there is no gain to give then.
  bool hasGain() const;
  // kReplayGainReferenceLufs - loudness, in dB.
  double gain() const { return kReplayGainReferenceLufs - loudness; }
};

// The meters of one track: one, or one per piece of a split encode.
using TrackMeters = std::vector<std::unique_ptr<LoudnessMeter>>;

// One track from its meter, or from the meters of its pieces, measured together as one programme
// (libebur128's loudness over several states). Meters that were never started are left out.
ReplayGain MeasureTrack(const std::vector<const LoudnessMeter*>& pieces);

// An album from the meters of all its tracks (all pieces of each): one loudness over all their
// samples together, not an average of the tracks' values; the peak is the largest track peak.
inline ReplayGain MeasureAlbum(const std::vector<const LoudnessMeter*>& meters) { return MeasureTrack(meters); }

}  // namespace velmo
