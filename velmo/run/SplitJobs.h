#pragma once
// The run's jobs that are encoded as pieces (see velmo/engine/SplitPlan.h): which pieces are still
// to be taken, each piece's progress, and the pieces' streams until the last one has ended and its
// thread joins them into the job's MP3. Used on the main thread only, by the run.

#include "velmo/engine/EncodeOutcome.h"
#include "velmo/engine/PieceEncode.h"
#include "velmo/engine/SourceIdentity.h"
#include "velmo/engine/SplitPlan.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// What the thread of a split job's last piece settles: the job's outcome and, when every piece was
// encoded to its end, the pieces' streams in order for the join.
struct SplitSettlement {
  // Completed when every piece was; else the first failure among the pieces, or Stopped.
  EncodeOutcome outcome;
  std::shared_ptr<const SplitPlan> plan;
  std::vector<PieceStream> streams;
  TrackMeters meters;  // with ReplayGain, every piece's loudness
  std::optional<SourceIdentity> opened;  // the source as the run found it when it split the job
  uint64_t bytesDone = 0;                // the pieces' bytes together
  // The source's content digest (ContentDigest) for its record, taken while the pieces encode;
  // not valid for a job without a record.
  std::shared_future<QString> contentDigest;
};

class SplitJobs {
 public:
  void Clear() { jobs_.clear(), pending_.clear(); }

  // Plans the job at `position` as pieces (wanted of them at most) of a source of `frames` frames;
  // its pieces wait to be taken in order. False when the plan gives fewer than two.
  bool Split(int position, int64_t frames, int channels, const EncoderSettings& settings, int wanted,
             std::optional<SourceIdentity> opened, std::shared_future<QString> contentDigest = {});
  bool IsSplit(int position) const { return jobs_.count(position) != 0; }
  std::shared_ptr<const SplitPlan> Plan(int position) const;

  // The next piece waiting to be taken, of the job split first; false when none waits.
  bool TakePiece(int& position, int& piece);

  // A piece's progress: its share's bytes done. Returns how far the job's bytes (all pieces)
  // moved, for the overall position, and gives the job's bytes done.
  int64_t PieceProgress(int position, int piece, uint64_t done, uint64_t& jobDone);
  // Whether the job's pieces are to stop: one of them failed or was stopped.
  bool Cancelled(int position) const;

  // A piece has ended. moved and jobDone: as PieceProgress, with the rest of the piece's share
  // when it ended whole.
  // The settlement when it was the last piece of its job still out; pieces not yet taken of a job
  // that failed or stopped are never taken.
  std::optional<SplitSettlement> PieceEnded(int position, int piece, PieceOutcome ended,
                                            std::unique_ptr<LoudnessMeter> meter, int64_t& moved,
                                            uint64_t& jobDone);

 private:
  struct Piece {
    uint64_t done = 0;
    bool taken = false;
    bool ended = false;
    std::optional<PieceStream> stream;
    std::unique_ptr<LoudnessMeter> meter;
  };
  struct Job {
    std::shared_ptr<const SplitPlan> plan;
    std::vector<Piece> pieces;
    std::optional<SourceIdentity> opened;
    std::shared_future<QString> contentDigest;
    int outstanding = 0;  // pieces taken whose threads have not handed them back
    std::optional<EncodeOutcome> end;  // the first piece end that is not Completed
  };
  uint64_t BytesDone(const Job& job) const;

  std::map<int, Job> jobs_;
  std::deque<std::pair<int, int>> pending_;  // (position, piece) in the order they are taken
};

}  // namespace velmo
