#pragma once
// The image file a CUE sheet's FILE entry means. Sheets travel between systems and rippers rename
// images after writing the sheet (to CD.flac from the CD.wav the sheet names), so the name as
// written is only the first guess.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/CueTexts.h"

#include <QString>
#include <QStringList>

namespace velmo {

// The path of the regular file that FILE name fileName of the sheet at sheetPath means, looked
// for beside the sheet (a relative name below it; Windows separators count as '/', and of a
// name with a drive or a leading separator only its last part counts): the name as written, then
// the same name in other case, then the same base name with another extension among
// audioExtensions (lower case, without the dot; the first listed wins), in any case. Looks at
// names only; fails, naming the sheet and fileName, when nothing fits.
Result<QString> FindCueImage(const QString& sheetPath, const QString& fileName, const QStringList& audioExtensions,
                             const CueTexts& texts = {});

}  // namespace velmo
