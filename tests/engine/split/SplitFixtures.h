#pragma once
// Split encodes of generated sources in tests: the signals, the pieces run on threads and joined,
// and what real decoders make of the result.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/FrameJoin.h"
#include "velmo/engine/PieceEncode.h"
#include "velmo/engine/SplitPlan.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace velmo::test {

// Noise: white. PinkNoise: falling 3 dB an octave, as sox's pinknoise, which keeps LAME's bit
// reservoir wandering without ever filling or emptying it.
enum class Signal { Tones, Noise, Silence, Clicks, Mixed, PinkNoise };

// Writes `seconds` of the signal with libsndfile (format: SF_FORMAT_* major | subtype).
void WriteSignal(const QString& path, Signal signal, int format, int rate, int channels, double seconds);

struct SplitRun {
  SplitPlan plan;
  std::vector<PieceOutcome> pieces;
  JoinResult join;
  bool joined = false;  // JoinPieces ran
  TrackMeters meters;   // one per piece, when measured
};

struct SplitOptions {
  int cancelPiece = -1;   // the piece whose progress callback cancels …
  int cancelAtCall = 1;   // … at this call
  int failingPiece = -1;  // this piece reads failingSource instead of the source
  QString failingSource;
  QByteArray prefix;      // bytes written before the stream (an ID3v2 tag)
  bool measure = false;   // each piece measures its loudness (PieceLoudnessWindow)
};

// Plans `pieces` pieces, encodes each on a thread of its own, and joins the streams of those that
// did not fail into mp3 (the prefix first), as a run would.
SplitRun SplitEncode(const QString& source, const QString& mp3, const EncoderSettings& settings, int pieces,
                     const SplitOptions& options = {});

// Every line ffmpeg (-v warning) and mpg123 print about the file while decoding it.
QStringList DecoderComplaints(const QString& mp3);

// What ffmpeg decodes from the file (gapless where its LAME tag says so), at the given rate and
// channel count, as interleaved 16-bit samples.
std::vector<int16_t> DecodeAt(const QString& mp3, int channels, int rate);

// The source's samples as LAME reads them (16-bit, interleaved, the given channel count).
std::vector<int16_t> SourceSamples(const QString& path, int channels);

// Signal-to-noise ratio in dB of decoded against source, over the samples both have.
double SnrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded);

// Error energy (mean square) of decoded against source in windows of `window` frames.
std::vector<double> WindowErrors(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                                 int channels, int64_t window);

// A minimal ID3v2.3 tag of `size` bytes (header and padding).
QByteArray Id3v2Tag(int size);

}  // namespace velmo::test
