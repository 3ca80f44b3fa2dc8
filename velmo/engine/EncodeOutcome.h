#pragma once
// How an encode of one job ended. The encode routines and the WMA conversion return it, so the
// encoder thread reports each failure in one place instead of guessing from side effects. Its
// reason is a Failure's reason: a step that returns a Result hands its failure on as it stands.

#include "velmo/diagnostics/Result.h"

#include <QString>

namespace velmo {

struct EncodeOutcome {
  enum End {
    Completed,  // everything was encoded
    Stopped,    // the progress callback asked to stop; what was encoded stays
    Refused,    // the encoder did not start: nothing was read or written
    Failed,     // a step failed before or after encoding (reason says which); nothing to keep
    Incomplete, // the source gave less than it promised, or its decoding failed: what was read is
                // encoded and stays, but the job failed (reason says why; empty when reported)
  };
  End end = Completed;
  QString reason;  // why, for Refused and Failed

  static EncodeOutcome completed() { return {Completed, {}}; }
  static EncodeOutcome stopped() { return {Stopped, {}}; }
  static EncodeOutcome refused(QString why) { return {Refused, std::move(why)}; }
  static EncodeOutcome failed(QString why) { return {Failed, std::move(why)}; }
  static EncodeOutcome incomplete(QString why) { return {Incomplete, std::move(why)}; }
  static EncodeOutcome refused(const Failure& why) { return refused(why.reason()); }
  static EncodeOutcome failed(const Failure& why) { return failed(why.reason()); }
  bool isCompleted() const { return end == Completed; }
};

}  // namespace velmo
