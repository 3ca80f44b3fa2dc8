#include "velmo/engine/BeConfig.h"

#include <cstring>

namespace velmo {

BE_CONFIG BuildBeConfig(const EncoderSettings& settings) {
  BE_CONFIG config;
  config.dwConfig = BE_CONFIG_LAME;
  std::memcpy(&config.format.LHV1, &settings, sizeof settings);
  auto& lhv1 = config.format.LHV1;
  lhv1.dwStructVersion = 1;
  lhv1.dwStructSize = sizeof(BE_CONFIG);
  lhv1.dwReSampleRate = 0;
  lhv1.dwMpegVersion = 0;
  lhv1.dwPsyModel = 0;
  lhv1.dwEmphasis = 0;
  lhv1.bPrivate = 0;
  lhv1.bCRC = 0;
  // A record that leaves the quality to LAME gets LAME's own frame header too, without the
  // copyright bit, so its frames are those the lame program writes.
  lhv1.bCopyright = settings.nPreset == LQP_NOPRESET ? 0 : kRecordTrue;
  lhv1.bOriginal = kRecordTrue;
  // Every file gets LAME's Xing/Info frame, so decoders know the delay and padding of CBR files
  // too; the record's own flag (set with VBR) stays as the settings store and dialog keep it.
  lhv1.bWriteVBRHeader = kRecordTrue;
  return config;
}

QString BeConfigRefusalReason(const BE_CONFIG& config, BE_ERR error) {
  const auto& lhv1 = config.format.LHV1;
  if (lhv1.dwSampleRate < BE_MIN_SAMPLE_RATE || lhv1.dwSampleRate > BE_MAX_SAMPLE_RATE)
    return QStringLiteral("Unsupported sample rate: %1 Hz").arg(lhv1.dwSampleRate);
  return QStringLiteral("The MP3 encoder refused the settings (%1 Hz, mode %2, %3 kbit/s, error %4)")
      .arg(lhv1.dwSampleRate)
      .arg(lhv1.nMode)
      .arg(lhv1.dwBitrate)
      .arg(error);
}

}  // namespace velmo
