#pragma once
// A CUE sheet as written: the disc's fields, its FILE entries and its tracks with their indexes,
// times still in CD frames (75 a second). Where each track's samples lie is CueTracks' work.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/CueTexts.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace velmo {

inline constexpr int64_t kCdFramesPerSecond = 75;

struct CueFile {
  QString name;  // as the sheet writes it ("CD.wav", "disc 1\CD.wav")
  QString type;  // "WAVE", "BINARY", ...; empty when the sheet gives none
};

// INDEX 00 marks a track's pregap, INDEX 01 its start; a time in CD frames from the start of its
// file, which need not be the track's first file (a pregap may lie at the end of the file before).
struct CueIndex {
  int number = 0;
  int file = 0;  // into CueSheet::files
  int64_t cdFrame = 0;
};

struct CueTrack {
  int number = 0;
  QString type;  // "AUDIO", "MODE1/2352", ...
  int line = 0;  // of its TRACK command, for the reports
  QString title;
  QString performer;
  QString songwriter;
  QString isrc;
  int64_t pregapCdFrames = 0;   // PREGAP: silence not in the image
  int64_t postgapCdFrames = 0;  // POSTGAP: likewise
  std::vector<CueIndex> indexes;  // ascending by number

  bool isAudio() const;
  const CueIndex* index(int number) const;  // null when the track has none of that number
};

struct CueSheet {
  QString path;  // the sheet's own path, as given to the parser
  QString title;
  QString performer;
  QString songwriter;
  QString catalog;
  QString date;        // REM DATE
  QString genre;       // REM GENRE
  QString discNumber;  // REM DISCNUMBER
  QString totalDiscs;  // REM TOTALDISCS
  QString comment;     // REM COMMENT
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
};

// Reads the sheet's bytes (any encoding DecodeCueSheetText knows). Commands are matched without
// regard to case; unknown ones are passed over, and so are remarks inside a track (the disc's
// REM fields are those before its first TRACK). Fails, naming the line, on a line it cannot read
// or whose command the order of the sheet does not allow, and on a track without INDEX 01.
// path only names the sheet in the reports.
Result<CueSheet> ParseCueSheet(const QByteArray& bytes, const QString& path, const CueTexts& texts = {});

}  // namespace velmo
