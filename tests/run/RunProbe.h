#pragma once
// What tests set of a run and of its threads beyond their public parts: the run's counters and a
// thread's report, so that the run takes in the numbers of one report at a time. Made for one
// statement at a time: RunProbe(run).TotalBytes = 1000.

#include "velmo/run/EncodeRun.h"

namespace velmo::test {

struct RunProbe {
  explicit RunProbe(EncodeRun& run)
      : TotalBytes(run.totalBytes_), OverallPosition(run.overallPosition_), StartTick(run.startTick_) {}

  uint64_t& TotalBytes;
  uint64_t& OverallPosition;
  uint64_t& StartTick;
};

struct ThreadProbe {
  explicit ThreadProbe(TMP3EncodeThread& thread)
      : BytesDone(thread.BytesDone),
        BytesTotal(thread.BytesTotal),
        LastBytesDone(thread.LastBytesDone),
        RowIndex(thread.RowIndex),
        StartTick(thread.StartTick) {}

  uint64_t& BytesDone;
  uint64_t& BytesTotal;
  uint64_t& LastBytesDone;
  int& RowIndex;
  uint64_t& StartTick;
};

}  // namespace velmo::test
