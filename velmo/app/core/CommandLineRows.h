#pragma once
// This start's choices applied to the rows its command line added: the root of each row, the
// encoder options, and the destination that -o and --pattern give. The window and the windowless
// run both apply them here.

#include "velmo/app/core/CommandLine.h"
#include "velmo/app/core/JobListModel.h"

namespace velmo {

// rows first.. of list were added for source.
void ApplyCommandLineToRows(JobListModel& list, int first, const CommandLineSource& source,
                            const CommandLine& commandLine);

}  // namespace velmo
