#pragma once
// Rows for sources, without any widget: the window's list and a windowless command-line run add
// their rows with these, so both name and probe a source the same way.

#include "velmo/app/core/JobListModel.h"
#include "velmo/engine/CueTexts.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmo {

// Appends the row of one source (name, folder, MP3 beside it, "0%", the probed sample rate) and
// returns its position. A source that is not there is told with missingText (its "%1" the path) and
// gets rate 0; a WMA source the reader cannot query is reported and keeps an empty rate. A CUE
// sheet, and an image with its sheet inside, give a row per audio track (the first one's position
// is returned); what reading the sheet reports is told in cueTexts.
int AddSourceRow(JobListModel& list, const QString& path, bool wmaSupported, const QString& missingText,
                 const CueTexts& cueTexts = {});

// Appends the rows of a folder scan's files that are not listed yet, each with the scanned folder
// as its root; every 128 files `pause` runs (the window repaints there). The image of a sheet
// among them is left to the sheet's tracks.
void AddScannedRows(JobListModel& list, const QString& folder, const QStringList& paths, bool wmaSupported,
                    const QString& missingText, const std::function<void()>& pause = {},
                    const CueTexts& cueTexts = {});

}  // namespace velmo
