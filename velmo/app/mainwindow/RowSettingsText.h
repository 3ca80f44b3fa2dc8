#pragma once
// A row's encoding in short, for the job list's "Settings" column, in the words of the options
// dialog: "CBR 128 Stereo High", "VBR 4 64–256 Mono".

#include "velmo/engine/EncoderSettings.h"

#include <QString>

namespace velmo {

// CBR: bit rate, channel mode and quality preset. VBR: VBR quality, the bit-rate range and the
// channel mode; a range end of 0 (no limit) shows LAME's own limit (8 or 320).
QString RowSettingsText(const EncoderSettings& settings);

}  // namespace velmo
