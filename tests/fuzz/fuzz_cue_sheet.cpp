// A CUE sheet's bytes through the parser, its tracks' bounds at a few rates and image lengths, and
// the lookup of each FILE entry beside a sheet in a missing folder (names only: nothing is opened).
#include "tests/fuzz/FuzzInput.h"
#include "velmo/engine/CueImageFile.h"
#include "velmo/engine/CueSheet.h"
#include "velmo/engine/CueTracks.h"

#include <QDir>
#include <algorithm>

namespace {

// Not made: every lookup finds nothing, and no run leaves a folder behind.
const QString kSheetPath = QDir::tempPath() + QStringLiteral("/velmo-fuzz-no-cue-folder/CD.cue");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const velmo::Result<velmo::CueSheet> sheet = velmo::ParseCueSheet(bytes, kSheetPath);
  if (!sheet) return 0;
  // The image's rate and length come from the input's size, so every rate meets every sheet.
  constexpr int kRates[] = {44100, 48000, 32000, 8000, 0};
  const int rate = kRates[size % std::size(kRates)];
  const std::optional<int64_t> frames = size % 2 ? std::nullopt : std::optional<int64_t>(int64_t(std::max(rate, 1)) * 600);
  std::vector<velmo::CueImage> images(sheet->files.size(), velmo::CueImage{rate, frames});
  if (size % 3 == 0 && !images.empty()) images.pop_back();  // fewer entries than files
  const velmo::Result<velmo::CueTrackPlan> plan = velmo::PlanCueTracks(*sheet, images);
  // Every job holds samples, in order: an empty or backward range is a fault of the bounds.
  if (plan)
    for (const velmo::CueTrackJob& job : plan->jobs)
      if (job.firstFrame < 0 || (job.endFrame && *job.endFrame <= job.firstFrame)) __builtin_trap();
  for (const velmo::CueFile& file : sheet->files) (void)velmo::FindCueImage(kSheetPath, file.name, {"wav", "flac"});
  return 0;
}
