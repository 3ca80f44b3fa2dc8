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
  lhv1.bCopyright = kRecordTrue;
  lhv1.bOriginal = kRecordTrue;
  // Every file gets LAME's Xing/Info frame, so decoders know the delay and padding of CBR files
  // too; the record's own flag (set with VBR) stays as the settings store and dialog keep it.
  lhv1.bWriteVBRHeader = kRecordTrue;
  return config;
}

}  // namespace velmo
