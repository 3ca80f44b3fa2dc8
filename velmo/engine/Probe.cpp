#include "velmo/engine/Probe.h"

#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/utils.h"
#include "velmo/engine/SoundFile.h"

namespace velmo {

void ProbeSoundFile(const QString& path, FmtChunk& result) {
  const SoundFile file(path);
  if (!file.isOpen())
    CurrentPrompts().showMessage(QStringLiteral("Unknown file format of file %1").arg(path),
                                 ApplicationTitle());
  result.nChannels = file.isOpen() ? static_cast<uint16_t>(file.info().channels) : 0;
  result.nSamplesPerSec = file.isOpen() ? static_cast<uint32_t>(file.info().samplerate) : 0;
  result.wBitsPerSample = 16;
}

bool IsWmaPath(const QString& path) { return path.endsWith(QLatin1String(".wma"), Qt::CaseInsensitive); }

}  // namespace velmo
