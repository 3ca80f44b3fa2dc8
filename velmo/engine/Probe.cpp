#include "velmo/engine/Probe.h"

#include "velmo/diagnostics/Prompts.h"

#include <QFile>
#include <QGuiApplication>
#include <sndfile.h>

namespace velmo {

void ProbeSoundFile(const QString& path, FmtChunk& result) {
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (!file) {
    CurrentPrompts().showMessage(QStringLiteral("Unknown file format of file %1").arg(path),
                                 QGuiApplication::applicationDisplayName());
    info.channels = 0;
    info.samplerate = 0;
  }
  result.nChannels = static_cast<uint16_t>(info.channels);
  result.nSamplesPerSec = static_cast<uint32_t>(info.samplerate);
  result.wBitsPerSample = 16;
  if (file) sf_close(file);
}

}  // namespace velmo
