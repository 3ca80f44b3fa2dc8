/*
 * Builds the short text of a row's encoding: the VBR flag picks the form, and a mode or preset
 * without a word of its own shows as its number.
 */
#include "velmo/app/mainwindow/RowSettingsText.h"

namespace velmo {
namespace {

QString ModeText(int32_t mode) {
  switch (mode) {
    case BE_MP3_MODE_STEREO: return QStringLiteral("Stereo");
    case BE_MP3_MODE_JSTEREO: return QStringLiteral("Join stereo");
    case BE_MP3_MODE_DUALCHANNEL: return QStringLiteral("Dual channel");
    case BE_MP3_MODE_MONO: return QStringLiteral("Mono");
    default: return QString::number(mode);
  }
}

QString PresetText(int32_t preset) {
  switch (preset) {
    case LQP_NORMAL: return QStringLiteral("Normal");
    case LQP_LOW: return QStringLiteral("Low");
    case LQP_HIGH: return QStringLiteral("High");
    case LQP_VOICE: return QStringLiteral("Voice");
    case LQP_R3MIX: return QStringLiteral("R3mix");
    default: return QString::number(preset);
  }
}

// Zero stands for no limit, so the caller passes the table's first rate for the lower end and its
// last for the upper.
uint32_t OrLameLimit(uint32_t bitrate, uint32_t limit) { return bitrate ? bitrate : limit; }

}  // namespace

QString RowSettingsText(const EncoderSettings& settings) {
  const QString mode = ModeText(settings.nMode);
  if (!settings.bEnableVBR)
    return QStringLiteral("CBR %1 %2 %3").arg(settings.dwBitrate).arg(mode, PresetText(settings.nPreset));
  // Under VBR dwBitrate is the lower end of the range, not the rate itself. Quality 4 with rates 0
  // and 256 in mono gives "VBR 4 8–256 Mono". Each arg fills the lowest marker left, so the calls
  // must keep this order.
  return QStringLiteral("VBR %1 %2\u2013%3 %4")
      .arg(settings.nVBRQuality)
      .arg(OrLameLimit(settings.dwBitrate, BitrateTable.front()))
      .arg(OrLameLimit(settings.dwMaxBitrate, BitrateTable.back()))
      .arg(mode);
}

}  // namespace velmo
