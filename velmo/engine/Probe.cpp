#include "velmo/engine/Probe.h"

#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/SoundFile.h"

#include <optional>

namespace velmo {

void ProbeSoundFile(const QString& path, FmtChunk& result) {
  result.nChannels = 0;
  result.nSamplesPerSec = 0;
  result.wBitsPerSample = 16;
  // What is no regular file is not opened (a FIFO would keep libsndfile waiting for a writer) and
  // counts as a file of unknown format.
  std::optional<SoundFile> file;
  if (IsRegularFile(path)) file.emplace(path);
  if (!file || !file->isOpen()) {
    CurrentPrompts().showSourceMessage(QStringLiteral("Unknown file format of file %1").arg(path), ApplicationTitle());
    return;
  }
  result.nChannels = static_cast<uint16_t>(file->info().channels);
  result.nSamplesPerSec = static_cast<uint32_t>(file->info().samplerate);
}

}  // namespace velmo
