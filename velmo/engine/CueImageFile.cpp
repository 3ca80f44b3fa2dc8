#include "velmo/engine/CueImageFile.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/engine/CueSheetText.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

namespace {

// The name relative to the sheet's folder: "sub\CD.wav" is sub/CD.wav; "C:\rips\CD.wav" and
// "/home/x/CD.wav" were paths on the ripper's machine, of which the file's own name remains.
QString RelativeName(const QString& fileName) {
  QString name = fileName;
  name.replace(u'\\', u'/');
  const bool absolute = name.startsWith(u'/') || (name.size() > 1 && name[1] == u':');
  if (absolute) name = name.sliced(name.lastIndexOf(u'/') + 1);
  return name;
}

// The first regular file of folder named name in any case, in the folder's sorted order. A name
// that is no UTF-8 is read as a sheet's text is: a sheet in a Windows code page names its image in
// that code page's bytes.
QString FileNamedInAnyCase(const QDir& folder, const QStringList& entries, const QString& name) {
  for (const QString& entry : entries)
    if ((entry.compare(name, Qt::CaseInsensitive) == 0 ||
         DecodeCueSheetText(PathBytes(entry)).compare(name, Qt::CaseInsensitive) == 0) &&
        IsFileAt(folder.filePath(entry)))
      return folder.filePath(entry);
  return QString();
}

}  // namespace

Result<QString> FindCueImage(const QString& sheetPath, const QString& fileName, const QStringList& audioExtensions,
                             const CueTexts& texts) {
  const QString relative = RelativeName(fileName);
  const QFileInfo asWritten(QFileInfo(sheetPath).dir(), relative);
  if (!relative.isEmpty() && !relative.endsWith(u'/')) {
    if (IsFileAt(asWritten.filePath())) return asWritten.filePath();
    const QDir folder = asWritten.dir();
    const QStringList entries = FileNamesIn(folder.path());
    QString found = FileNamedInAnyCase(folder, entries, asWritten.fileName());
    for (qsizetype e = 0; found.isEmpty() && e < audioExtensions.size(); ++e)
      found = FileNamedInAnyCase(folder, entries, asWritten.completeBaseName() + u'.' + audioExtensions[e]);
    if (!found.isEmpty()) return found;
  }
  return Failure(texts.imageMissing.arg(sheetPath, fileName));
}

}  // namespace velmo
