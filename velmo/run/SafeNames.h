#pragma once
// Names every device takes: a FAT32, exFAT or NTFS stick, a phone, a car stereo. The run's naming
// applies these to the names it makes below a destination; a source's own name is never changed.

#include <QString>

namespace velmo {

// One name (no "/") as FAT32, exFAT and NTFS take it: < > : " \ | ? * and control characters
// become "_", trailing dots and spaces go, a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with any extension) gets "_" after it, and the name is cut at a character to 255 UTF-16
// units and to maxBytes (at most 255) bytes of UTF-8. An empty result is "_".
QString DeviceSafeName(const QString& name, int maxBytes = 255);

// The name in ASCII, for players that show nothing else: accented letters lose their accents,
// ligatures and letters such as ß, Æ, Ø, Œ, Þ are spelt out, and any other character outside ASCII
// becomes "_".
QString AsciiName(const QString& name);

}  // namespace velmo
