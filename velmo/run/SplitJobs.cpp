/*
 * Tracks split jobs from the plan to the join. Split stores a job and queues its pieces, TakePiece
 * hands them out from the front, and PieceProgress keeps their byte counts. PieceEnded takes each
 * piece back and, with the last one, returns the settlement and forgets the job. The map and the
 * queue have no lock, so calls must not overlap.
 */
#include "velmo/run/SplitJobs.h"

#include <algorithm>

namespace velmo {

bool SplitJobs::Split(int position, int64_t frames, int channels, const EncoderSettings& settings, int wanted,
                      std::optional<SourceIdentity> opened, std::shared_future<QString> contentDigest) {
  SplitPlan plan = PlanSplit(frames, channels, settings, wanted);
  if (!plan.isSplit()) return false;
  Job& job = jobs_[position];
  job.pieces.resize(plan.pieces.size());
  for (size_t piece = 0; piece < plan.pieces.size(); ++piece) pending_.emplace_back(position, int(piece));
  // The plan is moved away only here, after its pieces have been counted and queued.
  job.plan = std::make_shared<const SplitPlan>(std::move(plan));
  job.opened = std::move(opened);
  job.contentDigest = std::move(contentDigest);
  return true;
}

std::shared_ptr<const SplitPlan> SplitJobs::Plan(int position) const {
  const auto found = jobs_.find(position);
  return found == jobs_.end() ? nullptr : found->second.plan;
}

bool SplitJobs::TakePiece(int& position, int& piece) {
  if (pending_.empty()) return false;
  std::tie(position, piece) = pending_.front();
  pending_.pop_front();
  Job& job = jobs_.at(position);
  job.pieces[size_t(piece)].taken = true;
  ++job.outstanding;
  return true;
}

uint64_t SplitJobs::BytesDone(const Job& job) const {
  uint64_t done = 0;
  for (const Piece& piece : job.pieces) done += piece.done;
  return done;
}

int64_t SplitJobs::PieceProgress(int position, int piece, uint64_t done, uint64_t& jobDone) {
  Job& job = jobs_.at(position);
  Piece& state = job.pieces[size_t(piece)];
  // Progress beyond the share is cut to it, so the job's sum never passes the sum of its shares.
  // With a share of 1000, reports of 400 and then 1200 move the job by 400 and by 600. A report
  // lower than the last gives a negative move.
  done = std::min(done, job.plan->pieces[size_t(piece)].shareBytes);
  const int64_t moved = int64_t(done) - int64_t(state.done);
  state.done = done;
  jobDone = BytesDone(job);
  return moved;
}

// False as well for a job already settled, since its entry is gone.
bool SplitJobs::Cancelled(int position) const {
  const auto found = jobs_.find(position);
  return found != jobs_.end() && found->second.end.has_value();
}

std::optional<SplitSettlement> SplitJobs::PieceEnded(int position, int piece, PieceOutcome ended,
                                                     std::unique_ptr<LoudnessMeter> meter, int64_t& moved,
                                                     uint64_t& jobDone) {
  Job& job = jobs_.at(position);
  Piece& state = job.pieces[size_t(piece)];
  moved = 0;
  jobDone = BytesDone(job);
  // A completed piece is topped up to its share: 900 of 1000 reported moves the job by the last
  // 100. One that failed or stopped keeps its last progress and moves nothing.
  if (ended.outcome.isCompleted()) {
    moved = PieceProgress(position, piece, job.plan->pieces[size_t(piece)].shareBytes, jobDone);
  } else if (!job.end) {
    // Only the first such end is kept, so pieces that stop because of it do not replace the
    // reason.
    job.end = ended.outcome;
    // The job's other pieces that no thread holds yet are never started.
    std::erase_if(pending_, [position](const std::pair<int, int>& waiting) { return waiting.first == position; });
  }
  state.ended = true;
  state.stream = std::move(ended.stream);
  state.meter = std::move(meter);
  --job.outstanding;
  const bool untaken = std::any_of(job.pieces.begin(), job.pieces.end(), [&](const Piece& p) { return !p.taken; });
  // No piece being out is not enough: when two of three pieces have ended before the third is
  // taken, the job must wait for it. After a failure the untaken pieces no longer count.
  if (job.outstanding > 0 || (untaken && !job.end)) return std::nullopt;

  SplitSettlement settlement;
  settlement.outcome = job.end.value_or(EncodeOutcome::completed());
  settlement.plan = job.plan;
  settlement.opened = job.opened;
  settlement.bytesDone = jobDone;
  settlement.contentDigest = job.contentDigest;
  if (settlement.outcome.isCompleted()) {
    settlement.streams.reserve(job.pieces.size());
    for (Piece& each : job.pieces) {
      // Reached only when every piece completed, and each of them must have brought its stream.
      // Going through the pieces by index keeps the streams in the order of the join, whichever
      // ended first.
      settlement.streams.push_back(std::move(*each.stream));
      if (each.meter) settlement.meters.push_back(std::move(each.meter));
    }
  }
  // This destroys what `job` and `state` refer to, so the settlement is filled before it.
  jobs_.erase(position);
  return settlement;
}

}  // namespace velmo
