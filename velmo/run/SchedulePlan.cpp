#include "velmo/run/SchedulePlan.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>

namespace velmo {
namespace {

// Candidates for the piece size are taken from the longest sources only: they decide the end.
constexpr size_t kSourcesSizingPieces = 8;

uint64_t PieceBytes(const ScheduledJob& job, int pieces) {
  const uint64_t share = (job.bytes + uint64_t(pieces) - 1) / uint64_t(pieces);
  return pieces > 1 ? share + job.pieceCost : share;
}

// Each job cut into as many pieces as keep its pieces within pieceBytes, as far as it may be.
std::vector<int> PiecesWithin(const std::vector<ScheduledJob>& jobs, uint64_t pieceBytes) {
  std::vector<int> pieces(jobs.size(), 1);
  for (size_t position = 0; position < jobs.size(); ++position) {
    const ScheduledJob& job = jobs[position];
    if (job.maxPieces < 2 || pieceBytes == 0) continue;
    const uint64_t wanted = (job.bytes + pieceBytes - 1) / pieceBytes;
    pieces[position] = int(std::clamp<uint64_t>(wanted, 1, uint64_t(job.maxPieces)));
  }
  return pieces;
}

// Largest piece first; equal ones in row order, so the pieces of one job follow each other.
std::vector<int> BiggestFirst(const std::vector<ScheduledJob>& jobs, const std::vector<int>& pieces) {
  std::vector<int> order(jobs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return PieceBytes(jobs[size_t(a)], pieces[size_t(a)]) > PieceBytes(jobs[size_t(b)], pieces[size_t(b)]);
  });
  return order;
}

// The end, in bytes of work per thread, of the jobs taken in the schedule's order by `workers`
// threads that each take the next one as soon as they are free.
uint64_t SimulatedEnd(const std::vector<ScheduledJob>& jobs, const Schedule& schedule, int workers) {
  // When each thread is free next, earliest on top.
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> free;
  for (int i = 0; i < std::max(1, workers); ++i) free.push(0);
  uint64_t end = 0;
  for (const int position : schedule.order) {
    const ScheduledJob& job = jobs[size_t(position)];
    const int pieces = schedule.pieces[size_t(position)];
    for (int piece = 0; piece < pieces; ++piece) {
      const uint64_t done = free.top() + PieceBytes(job, pieces);
      free.pop();
      free.push(done);
      end = std::max(end, done);
    }
  }
  return end;
}

}  // namespace

Schedule PlanSchedule(const std::vector<ScheduledJob>& jobs, int workers) {
  Schedule best;
  best.pieces.assign(jobs.size(), 1);
  best.order.resize(jobs.size());
  std::iota(best.order.begin(), best.order.end(), 0);
  if (workers < 2) return best;
  best.order = BiggestFirst(jobs, best.pieces);
  uint64_t bestEnd = SimulatedEnd(jobs, best, workers);

  std::vector<size_t> splittable;
  for (size_t position = 0; position < jobs.size(); ++position)
    if (jobs[position].maxPieces > 1 && jobs[position].bytes > 0) splittable.push_back(position);
  std::stable_sort(splittable.begin(), splittable.end(),
                   [&](size_t a, size_t b) { return jobs[a].bytes > jobs[b].bytes; });
  splittable.resize(std::min(splittable.size(), kSourcesSizingPieces));
  // Piece sizes that cut one of the longest sources evenly, biggest (fewest pieces) first.
  std::vector<uint64_t> sizes;
  for (const size_t position : splittable)
    for (int pieces = 2; pieces <= jobs[position].maxPieces; ++pieces)
      sizes.push_back((jobs[position].bytes + uint64_t(pieces) - 1) / uint64_t(pieces));
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  for (const uint64_t size : sizes) {
    Schedule candidate;
    candidate.pieces = PiecesWithin(jobs, size);
    candidate.order = BiggestFirst(jobs, candidate.pieces);
    const uint64_t end = SimulatedEnd(jobs, candidate, workers);
    if (end < bestEnd) best = std::move(candidate), bestEnd = end;
  }
  return best;
}

}  // namespace velmo
