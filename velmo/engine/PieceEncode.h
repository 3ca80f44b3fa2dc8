#pragma once
// Encoding one piece of a split source (see SplitPlan.h) with an encoder instance of its own, on
// whichever worker thread takes it. The piece opens the source itself, so pieces share no handle;
// the samples it hands to LAME are those the whole-file encode hands over for the same frames
// (the same reader, conversion and downmix).

#include "velmo/engine/EncodeOutcome.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/Loudness.h"
#include "velmo/engine/PcmSource.h"
#include "velmo/engine/SplitPlan.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmo {

// What a piece's encoder wrote: its stream as LAME gave it (the tag frame's placeholder first),
// and the tag frame LAME computed at its end (delay and padding of this piece's stream).
struct PieceStream {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> tagFrame;
  int64_t firstMp3Frame = 0;  // index in the whole stream of its first audio frame
  int64_t readTo = 0;         // source frame where its reading ended
  bool whole = false;         // it read everything its plan asked for
};

struct PieceOutcome {
  // Completed; Stopped when the progress callback cancelled (what was encoded until then is in
  // stream, flushed); Refused when LAME refused the settings; Failed when the source could not be
  // opened, read or positioned (reason says which; stream empty); Incomplete when the source ended
  // before the piece's range did (stream holds what was read).
  EncodeOutcome outcome;
  PieceStream stream;
};

// Progress of one piece: bytes of its share done, its share (SplitPiece::shareBytes), and the
// cancel flag, which the callback sets to stop the piece. Called on the piece's thread before it
// reads (0 done) and after every 128th chunk.
using PieceProgressEvent = std::function<void(uint64_t done, uint64_t total, bool& cancel)>;

// Encodes piece `index` of plan from the source at sourcePath with settings (those the plan was
// made for). Raises nothing: every failure comes back as the outcome. With a loudness meter (made
// with PieceLoudnessWindow), the piece measures the samples it hands to LAME as the whole-file
// encode measures its own. admit, when given, is asked of the file the piece opened before
// anything of it is read; its failure fails the piece with its reason (the file a job may read is
// the job's to say: one reached from its scan's root, say).
using PieceAdmission = std::function<Result<>(const PcmSource& opened)>;
PieceOutcome EncodePiece(const QString& sourcePath, const SplitPlan& plan, size_t index,
                         const EncoderSettings& settings, const PieceProgressEvent& progress,
                         LoudnessMeter* loudness = nullptr, const PieceAdmission& admit = {});

// The source frames piece `index` measures for the track's loudness (in frames at the rate LAME
// reads, of the piece's trimmed decode, which starts at its readFrom): the pieces' windows cover the
// source once, each changing over to the next piece where the next one's seam candidates begin
// (the next piece has settled there, and this one still reads on).
MeasureWindow PieceLoudnessWindow(const SplitPlan& plan, size_t index);

}  // namespace velmo
