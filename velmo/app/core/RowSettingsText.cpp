/*
 * Turns an encoder record into the short text of the Settings column. Numbers are looked up in the
 * tables of modes and presets, and one that has no name is shown as digits, so an odd record still
 * gives a readable cell.
 */
#include "velmo/app/core/RowSettingsText.h"

#include <algorithm>

namespace velmo {
namespace {

template <size_t N>
QString NameIn(int32_t value, const std::array<int32_t, N>& values, const std::array<const char*, N>& names) {
  // The two arrays run in parallel: the index of the value is the index of its name. An empty
  // result tells the caller to fall back.
  const auto at = std::find(values.begin(), values.end(), value);
  return at == values.end() ? QString() : QString::fromLatin1(names[size_t(at - values.begin())]);
}

QString ModeText(int32_t mode) {
  if (const QString name = NameIn(mode, ModeTable, ModeNames); !name.isEmpty()) return name;
  return mode == BE_MP3_MODE_DUALCHANNEL ? QStringLiteral("Dual channel") : QString::number(mode);
}

QString PresetText(int32_t preset) {
  if (const QString name = NameIn(preset, QualityTable, QualityNames); !name.isEmpty()) return name;
  return preset == LQP_R3MIX ? QStringLiteral("R3mix") : QString::number(preset);
}

uint32_t OrLameLimit(uint32_t bitrate, uint32_t limit) { return bitrate ? bitrate : limit; }

}  // namespace

QString RowSettingsText(const EncoderSettings& settings) {
  const QString mode = ModeText(settings.nMode);
  if (!settings.bEnableVBR)
    return QStringLiteral("CBR %1 %2 %3").arg(settings.dwBitrate).arg(mode, PresetText(settings.nPreset));
  // A quality of 4 with limits 0 and 256 in mono gives "VBR 4 8–256 Mono".
  return QStringLiteral("VBR %1 %2\u2013%3 %4")
      .arg(settings.nVBRQuality)
      .arg(OrLameLimit(settings.dwBitrate, BitrateTable.front()))
      .arg(OrLameLimit(settings.dwMaxBitrate, BitrateTable.back()))
      .arg(mode);
}

QString WidestRowSettingsText() {
  // The longest mode and preset at the widest bit rate; the VBR texts are shorter.
  EncoderSettings settings = DefaultSettings;
  settings.bEnableVBR = RecordBool(false);
  settings.dwBitrate = BitrateTable.back();
  settings.nMode = BE_MP3_MODE_DUALCHANNEL;
  QString widest;
  for (const int32_t preset : {LQP_NORMAL, LQP_LOW, LQP_HIGH, LQP_VOICE, LQP_R3MIX}) {
    settings.nPreset = preset;
    const QString text = RowSettingsText(settings);
    // Width is judged by character count, not by font, and the first of equal lengths is kept.
    if (text.size() > widest.size()) widest = text;
  }
  return widest;
}

}  // namespace velmo
