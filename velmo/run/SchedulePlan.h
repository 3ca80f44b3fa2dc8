#pragma once
// The order in which a run's threads take its jobs and how many pieces each long source is cut
// into, planned at the run start from the jobs' expected bytes (a job's encode time grows with
// them). The goal is a run that ends when the total work divided by the threads would: the
// biggest work is taken first, so that what is left for the run's end is small, and a long source
// is cut into pieces small enough that none of them is what the other threads wait for.

#include <cstdint>
#include <vector>

namespace velmo {

struct ScheduledJob {
  uint64_t bytes = 0;     // the job's expected PCM bytes; 0 for a job the run does not take
  int maxPieces = 1;      // pieces the job may be cut into; 1 for one encoded whole
  uint64_t pieceCost = 0;  // bytes each piece encodes beyond its share (its overlap with the next)
};

struct Schedule {
  std::vector<int> order;   // positions of the jobs, in the order they are taken
  std::vector<int> pieces;  // by position: the pieces each job is cut into, 1 for whole
};

// With one worker the jobs keep their order and none is cut. Otherwise the jobs are taken by
// falling size of what one thread takes of them (a piece of a cut job), pieces of one job after
// each other; the cut is the one whose simulated run ends first (threads that take the next job or
// piece as soon as they are free, each lasting as long as its bytes), the fewest pieces of equal
// ends.
Schedule PlanSchedule(const std::vector<ScheduledJob>& jobs, int workers);

}  // namespace velmo
