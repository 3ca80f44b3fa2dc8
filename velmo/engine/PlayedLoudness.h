#pragma once
// An MP3 stream decoded as a gapless player plays it, for ReplayGain measured on what a listener
// hears rather than on what the encoder was given. libmpg123 decodes it, one handle per stream, so
// streams on many threads decode at once; what a player drops is dropped here too:
//  - the Xing/Info frame at the stream's start (it holds no sound);
//  - when the stream carries LAME's tag (or, during an encode, LAME's placeholder for it): the
//    encoder delay and the decoder's own 528 + 1 samples at the start, and the padding less those
//    529 at the end, so that exactly the encoded samples remain.
// A stream without LAME's tag is measured whole, as players play it then.
// The decode is in floating point, as players decode before their output is scaled and clipped:
// a loud master plays above full scale, and its peak is measured as it is, not cut at 1.0.

#include "velmo/engine/Loudness.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

// Samples a decoder's output lags its input by (the synthesis filter bank), which a player trims with
// the encoder delay.
inline constexpr int kDecoderDelaySamples = 528 + 1;

// Trimmed PCM as it is decoded: interleaved float frames of `channels` (1 or 2, as the MP3 holds
// them) at the MP3's own rate; 1.0 is full scale, and samples beyond it are kept as decoded.
using PlayedPcmSink = std::function<void(const float* frames, size_t count, int channels, unsigned long rate)>;

// One stream decoded incrementally, its bytes given in order in pieces of any size (an encoder's
// output as it comes, or a file's). Not thread-safe: one thread feeds it.
class PlayedDecode {
 public:
  explicit PlayedDecode(PlayedPcmSink sink);
  ~PlayedDecode();
  PlayedDecode(const PlayedDecode&) = delete;
  PlayedDecode& operator=(const PlayedDecode&) = delete;

  // For a stream being written by an encoder, whose first frame is LAME's placeholder for the tag
  // it writes at the end: the encoder's delay (lame_get_encoder_delay). Before the first add.
  void setEncoderDelay(int delay);
  void add(const uint8_t* bytes, size_t size);
  // The stream ended. encoderPadding (lame_get_encoder_padding after the flush) is read only for
  // a stream that began with the placeholder; a stream with its tag trims what the tag says.
  void finish(int encoderPadding = 0);

  // Whether frames were decoded and given to the sink, trimmed or not.
  bool decodedAny() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What a whole MP3 file plays, measured.
struct PlayedTrack {
  std::unique_ptr<LoudnessMeter> meter;  // started and finished: state() for an album's measure
  ReplayGain gain;                       // the track's values; peak: the decode's sample peak,
                                         // above 1.0 for a stream that plays above full scale
};

// Decodes the MP3 file open at fd from its start (an ID3v2 tag is passed over; it is read with
// pread, the descriptor's offset is left alone) and measures it as played. nullopt when it cannot
// be read or holds no frame the decoder reads.
std::optional<PlayedTrack> MeasurePlayedFile(int fd);

}  // namespace velmo
