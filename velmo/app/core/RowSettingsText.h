#pragma once
// A row's encoding in short, for the job list's "Settings" column, in the words of the options
// dialog: "CBR 128 Stereo High", "VBR 4 64–256 Mono". The words are those of the language file.

#include "velmo/engine/EncoderSettings.h"

#include <QString>

namespace velmo {

// The column's words, built-in English; the language file's stored variables of the names given
// replace them.
struct RowSettingsWords {
  QString stereo = QStringLiteral("Stereo");              // "SettingsStereo"
  QString jointStereo = QStringLiteral("Join stereo");    // "SettingsJointStereo"
  QString dualChannel = QStringLiteral("Dual channel");   // "SettingsDualChannel"
  QString mono = QStringLiteral("Mono");                  // "SettingsMono"
  QString normal = QStringLiteral("Normal");              // "SettingsNormal"
  QString low = QStringLiteral("Low");                    // "SettingsLow"
  QString high = QStringLiteral("High");                  // "SettingsHigh"
  QString voice = QStringLiteral("Voice");                // "SettingsVoice"
  QString r3mix = QStringLiteral("R3mix");                // "SettingsR3mix"
  // "SettingsColumnHint": the column header's tooltip. The quality shown is the preset LAME is
  // given, one place off the dialog's list ("Normal" there gives LAME's "Low").
  QString columnHint = QStringLiteral("The encoding each job gets; the quality is the preset LAME is given");
};

// CBR: bit rate, channel mode and quality preset. VBR: VBR quality, the bit-rate range and the
// channel mode; a range end of 0 (no limit) shows LAME's own limit (8 or 320).
QString RowSettingsText(const EncoderSettings& settings, const RowSettingsWords& words = {});

}  // namespace velmo
