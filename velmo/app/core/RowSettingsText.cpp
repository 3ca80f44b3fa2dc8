#include "velmo/app/core/RowSettingsText.h"

namespace velmo {
namespace {

QString ModeText(int32_t mode, const RowSettingsWords& words) {
  switch (mode) {
    case BE_MP3_MODE_STEREO: return words.stereo;
    case BE_MP3_MODE_JSTEREO: return words.jointStereo;
    case BE_MP3_MODE_DUALCHANNEL: return words.dualChannel;
    case BE_MP3_MODE_MONO: return words.mono;
    default: return QString::number(mode);
  }
}

QString PresetText(int32_t preset, const RowSettingsWords& words) {
  switch (preset) {
    case LQP_NORMAL: return words.normal;
    case LQP_LOW: return words.low;
    case LQP_HIGH: return words.high;
    case LQP_VOICE: return words.voice;
    case LQP_R3MIX: return words.r3mix;
    default: return QString::number(preset);
  }
}

uint32_t OrLameLimit(uint32_t bitrate, uint32_t limit) { return bitrate ? bitrate : limit; }

}  // namespace

QString RowSettingsText(const EncoderSettings& settings, const RowSettingsWords& words) {
  const QString mode = ModeText(settings.nMode, words);
  if (!settings.bEnableVBR)
    return QStringLiteral("CBR %1 %2 %3").arg(settings.dwBitrate).arg(mode, PresetText(settings.nPreset, words));
  return QStringLiteral("VBR %1 %2\u2013%3 %4")
      .arg(settings.nVBRQuality)
      .arg(OrLameLimit(settings.dwBitrate, BitrateTable.front()))
      .arg(OrLameLimit(settings.dwMaxBitrate, BitrateTable.back()))
      .arg(mode);
}

}  // namespace velmo
