#pragma once
// Joins the streams of a split encode's pieces into one MP3 stream: the frames of each piece in
// order, each frame's main data moved so that it lies where its main_data_begin says in the joined
// stream (the bit reservoir of a piece's first kept frames points into frames of its overlap,
// which the join drops), headed by one Xing/Info frame with LAME's tag for the whole stream.
//
// The reservoir is packed anew: every frame's main data goes as early as the frames before it
// and the reservoir limit allow. Within one piece that never places data later than LAME did, so
// every frame fits its slot; at a seam it fits when the joined stream has at least the reservoir
// the next piece's frame draws on. The join picks the seam among the plan's candidates where that
// holds (and the window shapes of both pieces agree), so no frame changes its bit rate or bits.

#include "velmo/engine/EncodeOutcome.h"
#include "velmo/engine/PieceEncode.h"
#include "velmo/engine/SplitPlan.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

struct JoinResult {
  // Completed when the stream was written; Stopped, with nothing written, when the first piece
  // was stopped before it read anything; Failed when a piece's stream cannot be read as MP3
  // frames, no seam fits, or writing fails (reason says which; what was written is incomplete).
  EncodeOutcome outcome;
  int piecesJoined = 0;  // a stopped or short piece ends the join; later pieces are left out
  int64_t audioFrames = 0;
  uint64_t streamBytes = 0;  // Info frame included
  std::vector<int64_t> seams;  // first frame taken from each piece after the first
};

// Writes the joined stream at the output's current position (after the ID3v2 tag, when the caller
// wrote one): the Info frame first, rewritten in place once the frames are out, so the output must
// be a regular file. pieces: the streams in the plan's order from piece 0, as many as there are
// (a stopped job passes those it has); a piece that stopped or read less than planned is the last
// one joined, with its own end. The Info frame carries the last joined piece's delay and padding;
// there is none where LAME wrote none (frames too short for its tag, as at 32 kbit/s resampled).
JoinResult JoinPieces(const SplitPlan& plan, const std::vector<const PieceStream*>& pieces, int output);

// Why JoinPieces would fail for these pieces before it writes anything (a piece that is not an MP3
// stream, no seam that fits); nullopt when they join. Content can keep pieces from joining (see
// SplitPlan.h), so a job asks this first and encodes its source whole instead.
std::optional<QString> JoinFailure(const SplitPlan& plan, const std::vector<const PieceStream*>& pieces);

}  // namespace velmo
