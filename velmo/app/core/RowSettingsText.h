#pragma once
// A row's encoding in short, for the job list's "Settings" column, in the words of the options
// dialog: "CBR 128 Stereo High", "VBR 4 64–256 Mono". The dialog's lists are the same in every
// language, so these words are too.

#include "velmo/engine/EncoderSettings.h"

#include <QString>

namespace velmo {

// CBR: bit rate, channel mode and quality preset. VBR: VBR quality, the bit-rate range and the
// channel mode; a range end of 0 (no limit) shows LAME's own limit (8 or 320). A mode or preset the
// dialog does not list (the command line's dual channel, LAME's R3mix) is named as LAME names it.
QString RowSettingsText(const EncoderSettings& settings);

// The widest text the column shows, in whatever record: what its width is made for.
QString WidestRowSettingsText();

}  // namespace velmo
