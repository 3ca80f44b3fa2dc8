#pragma once
// What a CUE sheet's reading, splitting and image lookup tell the user. The formats are data, so a
// language file can replace each of them (the names in quotes are its stored variables). %1 is
// always the sheet's path.

#include <QString>
#include <utility>
#include <vector>

namespace velmo {

struct CueTexts {
  // "CueLineUnreadable": %2 the line's number, %3 the line as written.
  QString lineUnreadable = QStringLiteral("%1, line %2 cannot be read: %3");
  // "CueLineOutOfPlace": a command where the sheet's order does not allow it (a TRACK before any
  // FILE, an INDEX outside a track, times or numbers that go backwards).
  QString lineOutOfPlace = QStringLiteral("%1, line %2 is out of place: %3");
  // "CueTrackWithoutStart": %2 the track's number.
  QString trackWithoutStart = QStringLiteral("%1: track %2 has no INDEX 01");
  QString noAudioTracks = QStringLiteral("%1 has no audio tracks");  // "CueNoAudioTracks"
  // "CueDataTrackSkipped": %2 the track's number.
  QString dataTrackSkipped = QStringLiteral("%1: track %2 is a data track and is skipped");
  // "CueTrackBeyondImage": %2 the track's number, %3 the image as the sheet names it.
  QString trackBeyondImage = QStringLiteral("%1: track %2 starts after the end of %3");
  // "CueImageMissing": %2 the image as the sheet names it.
  QString imageMissing = QStringLiteral("%1 names %2, which is not beside it");
};

// Each text with its stored variable's name, as the language file's loader takes them.
std::vector<std::pair<QString, QString*>> NamedTexts(CueTexts& texts);

}  // namespace velmo
