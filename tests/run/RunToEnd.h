#pragma once
// Starting a run in a test and waiting for its end.

#include "velmo/run/EncodeRun.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

namespace velmo::test {

// Starts the run with the jobs and options and waits for its end; what its Ended signal carried
// (true when every job produced its MP3 to the end).
inline bool RunToEnd(EncodeRun& run, const QList<JobRecord>& jobs, const RunOptions& options) {
  bool ended = false, everyJobCompleted = false;
  const QMetaObject::Connection connection = QObject::connect(&run, &EncodeRun::Ended, [&](bool all) {
    ended = true;
    everyJobCompleted = all;
  });
  run.Start(jobs, options);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
  QObject::disconnect(connection);
  EXPECT_FALSE(run.GoingOn());
  return everyJobCompleted;
}

}  // namespace velmo::test
