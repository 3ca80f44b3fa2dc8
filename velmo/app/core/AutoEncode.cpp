/*
 * Answers, from two environment variables read afresh at each call, whether a start runs files
 * unattended; once an exit is asked for, the two batch questions get opposite answers.
 */
#include "velmo/app/core/AutoEncode.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QtGlobal>

namespace velmo {

QStringList AutoEncodeFiles() {
  return PathsOfLines(qgetenv("VELMO_AUTOENCODE_FILES"));
}

bool UnattendedExitRequested() {
  return qEnvironmentVariable("VELMO_AUTOENCODE_EXIT") == QLatin1String("1");
}

bool UnattendedBatchRequested() { return UnattendedExitRequested() && !AutoEncodeFiles().isEmpty(); }

bool UnattendedBatchWithoutFiles() { return UnattendedExitRequested() && AutoEncodeFiles().isEmpty(); }

}  // namespace velmo
