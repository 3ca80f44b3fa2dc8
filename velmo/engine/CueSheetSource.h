#pragma once
// A CUE sheet as a source of a run: its audio tracks, each a stretch of frames of an image found
// beside the sheet, with the tags the sheet gives it.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/CueTexts.h"
#include "velmo/engine/CueTracks.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmo {

struct CueSheetTrack {
  QString image;  // the path of the image its frames are in
  CueTrackJob job;
};

struct CueSheetSource {
  QStringList images;  // every image the sheet's tracks are in, once each
  std::vector<CueSheetTrack> tracks;
  QStringList notes;  // what was passed over (data tracks)
};

// Reads the sheet at sheetPath, finds its images (FindCueImage, among the names the registry reads)
// and opens each for its rate and length, to plan the tracks. Fails with the reason, naming the
// sheet: a sheet that cannot be read, an image missing (naming both files) or unreadable (naming
// the image), no audio track.
Result<CueSheetSource> ReadCueSheetSource(const QString& sheetPath, const CueTexts& texts = {});

// The tracks of the sheet a source carries in itself (EmbeddedCueSheet), every FILE entry of
// which is that source. Nothing when it carries none; a failure when its sheet cannot be planned.
std::optional<Result<CueSheetSource>> ReadEmbeddedCueSheetSource(const QString& imagePath, const CueTexts& texts = {});

// A track's name in the job list and its MP3's name without the extension: "01 - Title", or
// "01" when the sheet gives no title.
QString CueTrackName(const CueTrackJob& track);

}  // namespace velmo
