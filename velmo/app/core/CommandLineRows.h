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

// A run started from the command line encodes as the lame program does where neither the store nor
// the command line chose: joint stereo, a mono source kept mono (no stored "SMode", no -m), and
// LAME's own quality (no stored "Quality", no --preset). The window keeps its own defaults.
struct LameDefaults {
  bool mode = false;
  bool quality = false;
};
LameDefaults LameDefaultsToApply(const CommandLineEncoder& encoder);
// Applies them to rows first.. of list.
void ApplyLameDefaults(const LameDefaults& defaults, JobListModel& list, int first);

}  // namespace velmo
