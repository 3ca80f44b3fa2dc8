#pragma once
// The CUE sheet a FLAC image carries in itself: the text of its CUESHEET comment, or its cuesheet
// metadata block written out as a sheet's text, so that one parser reads every sheet.

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmo {

// The sheet of the FLAC file at path: its CUESHEET comment's text when it has one, else its
// cuesheet block as sheet text (one FILE, named as the file itself; times in CD frames at its
// rate; the lead-out passed over). Nothing when it has neither, or is no FLAC file libFLAC reads.
std::optional<QByteArray> ReadFlacCueSheet(const QString& path);

}  // namespace velmo
