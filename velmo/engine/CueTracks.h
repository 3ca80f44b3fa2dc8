#pragma once
// Where the audio tracks of a CUE sheet lie in its images, to the sample, and the tags the sheet
// gives each. Track n runs from its INDEX 01 to the INDEX 01 of track n+1, so a pregap (INDEX 00)
// belongs to the track before it, as rips usually have it; the last track of a file runs to the
// file's end. A track's MP3 is made from one file: the audio of a file before the first INDEX 01
// in it goes to that track, except before the sheet's first track, where 2 s or more become a
// track of their own, 00 (the hidden track). Nothing is dropped but data tracks.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/CueSheet.h"
#include "velmo/engine/CueTexts.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

// Audio before the first track's INDEX 01 that makes a hidden track: 2 s.
inline constexpr int64_t kCueHiddenTrackCdFrames = 2 * kCdFramesPerSecond;

// The tags a track takes from its sheet; empty where the sheet says nothing. track and disc are
// "n/total" (disc "n" without REM TOTALDISCS), as a source's tags hold them; the tag module's
// SourceTags takes all but isrc and catalog field for field.
struct CueTags {
  QString album;        // the disc's TITLE
  QString albumArtist;  // the disc's PERFORMER
  QString title;        // the track's TITLE
  QString artist;       // the track's PERFORMER, else the disc's
  QString composer;     // the track's SONGWRITER, else the disc's
  QString date;         // REM DATE
  QString genre;        // REM GENRE
  QString disc;         // REM DISCNUMBER / REM TOTALDISCS
  QString comment;      // REM COMMENT
  QString isrc;         // the track's ISRC
  QString catalog;      // CATALOG
  QString track;        // its number / the highest audio track number
};

// What an image holds, as its reader tells it.
struct CueImage {
  int sampleRate = 44100;
  std::optional<int64_t> frames;  // its length in sample frames, when known
};

// One audio track to encode: sample frames [firstFrame, endFrame) of one image.
struct CueTrackJob {
  QString imageName;  // the FILE entry as the sheet writes it
  int file = 0;       // into CueSheet::files
  int64_t firstFrame = 0;
  std::optional<int64_t> endFrame;  // none: to the end of the image, whose length is not known
  int number = 0;                   // 0 for the hidden track
  CueTags tags;
};

struct CueTrackPlan {
  std::vector<CueTrackJob> jobs;  // in the sheet's order
  QStringList notes;              // what was passed over, for the log
};

// A time in CD frames (1/75 s) as sample frames at rate: exact at 44.1 kHz (588 a CD frame),
// rounded to the nearest otherwise.
int64_t CdFramesToSampleFrames(int64_t cdFrames, int rate);

// The sheet's audio tracks. images[i] describes sheet.files[i] (an entry missing, or a rate not
// above 0, counts as 44.1 kHz of unknown length). Fails when the sheet has no audio track, when a
// track starts at or after the end of an image of known length, and on a track without INDEX 01 in
// one of the sheet's files (which ParseCueSheet never gives).
Result<CueTrackPlan> PlanCueTracks(const CueSheet& sheet, const std::vector<CueImage>& images,
                                   const CueTexts& texts = {});

}  // namespace velmo
