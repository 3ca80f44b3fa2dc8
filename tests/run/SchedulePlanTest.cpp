// The run's plan of taking, played on a simulated clock: threads that take the next job (or piece)
// of the plan as soon as they are free, each job or piece lasting as many source frames as it
// reads. Every batch ends within a tenth above its perfect schedule (the work divided by the
// threads), or with the longest job cut into the most pieces it may have.
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/SplitPlan.h"
#include "velmo/run/SchedulePlan.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <string>
#include <vector>

namespace velmo::test {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int64_t kSplitFrom = kSplitMinimumSeconds * kRate;  // the run start's "long source"

std::vector<int64_t> Seconds(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int64_t> frames;
  for (const auto& [count, seconds] : runs) frames.insert(frames.end(), size_t(count), int64_t(seconds) * kRate);
  return frames;
}

std::vector<ScheduledJob> Jobs(const std::vector<int64_t>& frames, int workers) {
  std::vector<ScheduledJob> jobs;
  for (const int64_t length : frames) {
    ScheduledJob job;
    job.bytes = uint64_t(length) * 2 * kChannels;
    if (length >= kSplitFrom) {
      job.maxPieces = std::min(workers, kSplitMaximumPieces);
      job.pieceCost = SplitOverlapBytes(kChannels);
    }
    jobs.push_back(job);
  }
  return jobs;
}

// Source frames each piece of a job of `frames` cut into `pieces` reads, as the encoder's plan has it.
std::vector<int64_t> PieceLengths(int64_t frames, int pieces) {
  if (pieces < 2) return {frames};
  EncoderSettings settings = DefaultSettings;
  settings.dwSampleRate = kRate;
  const SplitPlan plan = PlanSplit(frames, kChannels, settings, pieces);
  EXPECT_EQ(int(plan.pieces.size()), pieces);
  std::vector<int64_t> lengths;
  for (const SplitPiece& piece : plan.pieces) lengths.push_back(piece.readTo - piece.readFrom);
  return lengths;
}

int64_t WallClock(const std::vector<int64_t>& frames, const Schedule& schedule, int workers) {
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> free;
  for (int i = 0; i < workers; ++i) free.push(0);
  int64_t end = 0;
  for (const int position : schedule.order)
    for (const int64_t length : PieceLengths(frames[size_t(position)], schedule.pieces[size_t(position)])) {
      const int64_t done = free.top() + length;
      free.pop();
      free.push(done);
      end = std::max(end, done);
    }
  return end;
}

// The longest job cut into as many pieces as it may be: no run can end before that.
int64_t LongestSplitTime(const std::vector<int64_t>& frames, int workers) {
  int64_t longest = 0;
  for (const int64_t length : frames) {
    const int pieces = length >= kSplitFrom ? std::min(workers, kSplitMaximumPieces) : 1;
    const std::vector<int64_t> lengths = PieceLengths(length, pieces);
    longest = std::max(longest, *std::max_element(lengths.begin(), lengths.end()));
  }
  return longest;
}

struct Batch {
  std::string name;
  std::vector<int64_t> frames;
};

std::vector<Batch> Batches() {
  std::vector<int64_t> shortOnes;
  for (int i = 0; i < 60; ++i) shortOnes.push_back(int64_t(150 + i * 37 % 120) * kRate);
  std::vector<int64_t> middle = Seconds({{10, 120}, {3, 1200}, {10, 120}});
  return {
      {"one long file", Seconds({{1, 1200}})},
      {"long files first", Seconds({{3, 1200}, {20, 120}})},
      {"long files last", Seconds({{20, 120}, {3, 1200}})},
      {"long files in the middle", middle},
      {"all short", shortOnes},
      {"all long", Seconds({{1, 600}, {1, 900}, {2, 1200}, {1, 1800}, {1, 3600}})},
  };
}

TEST(SchedulePlan, EveryBatchEndsWithinATenthOfItsPerfectScheduleOnAnyThreadCount) {
  for (const Batch& batch : Batches())
    for (const int workers : {2, 4, 8, 15}) {
      const std::vector<ScheduledJob> jobs = Jobs(batch.frames, workers);
      const Schedule schedule = PlanSchedule(jobs, workers);
      const int64_t work = std::accumulate(batch.frames.begin(), batch.frames.end(), int64_t{0});
      const int64_t perfect = (work + workers - 1) / workers;
      const int64_t bound = std::max(perfect + perfect / 10, LongestSplitTime(batch.frames, workers));
      const int64_t wall = WallClock(batch.frames, schedule, workers);
      EXPECT_LE(wall, bound) << batch.name << " on " << workers << " threads: " << double(wall) / double(perfect)
                             << " of the perfect schedule";
    }
}

TEST(SchedulePlan, TakesTheBiggestWorkFirstAndCutsOnlyLongSourcesWithinTheThreads) {
  for (const Batch& batch : Batches())
    for (const int workers : {2, 4, 8, 15}) {
      const std::vector<ScheduledJob> jobs = Jobs(batch.frames, workers);
      const Schedule schedule = PlanSchedule(jobs, workers);
      std::vector<int> positions = schedule.order;
      std::sort(positions.begin(), positions.end());
      std::vector<int> rows(batch.frames.size());
      std::iota(rows.begin(), rows.end(), 0);
      ASSERT_EQ(positions, rows) << batch.name << ": every job is taken once";
      int64_t previous = INT64_MAX;
      for (const int position : schedule.order) {
        const int pieces = schedule.pieces[size_t(position)];
        EXPECT_GE(pieces, 1);
        EXPECT_LE(pieces, jobs[size_t(position)].maxPieces) << batch.name << " on " << workers;
        const int64_t piece = batch.frames[size_t(position)] / pieces;
        EXPECT_LE(piece, previous) << batch.name << " on " << workers << ": a bigger piece after a smaller one";
        previous = piece;
      }
    }
}

TEST(SchedulePlan, OneThreadTakesTheRowsInOrderAndWhole) {
  const std::vector<int64_t> frames = Seconds({{2, 120}, {1, 1200}, {1, 60}});
  const Schedule schedule = PlanSchedule(Jobs(frames, 1), 1);
  EXPECT_EQ(schedule.order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(schedule.pieces, (std::vector<int>{1, 1, 1, 1}));
}

TEST(SchedulePlan, ALongFileAloneTakesEveryThreadUpToSixteen) {
  for (const int workers : {2, 8, 15, 16, 32}) {
    const Schedule schedule = PlanSchedule(Jobs(Seconds({{1, 1200}}), workers), workers);
    EXPECT_EQ(schedule.pieces.at(0), std::min(workers, 16)) << workers << " threads";
  }
}

}  // namespace
}  // namespace velmo::test
