/*
 * Looks for a cover picture by file name beside a source, and one folder up when the source lies
 * in a disc folder. CoverIn lists the folder once and tries the names in order of preference,
 * passing over files that cannot be opened, are too large or fail LooksLikeWholePicture. The first
 * file that passes is returned as a front cover with its bytes unchanged.
 */
#include "velmo/tags/FolderCover.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/tags/Id3v2Render.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace velmo {
namespace {

// The names in the order they are preferred, then the picture kinds.
const char* const kCoverNames[] = {"cover", "folder", "front", "albumart"};
// The name outranks the kind: cover.png is tried before folder.jpg.
const char* const kPictureKinds[] = {"jpg", "jpeg", "png"};


// The whole name must match: "CD 1" and "disc_02" do, "CD1 Live" does not.
bool IsDiscFolder(const QString& name) {
  static const QRegularExpression disc(QStringLiteral("^(cd|disc|disk)[ _-]*\\d+$"),
                                       QRegularExpression::CaseInsensitiveOption);
  return disc.match(ShownText(name).trimmed()).hasMatch();
}

// Needs bytes that LooksLikeWholePicture has accepted: what is not PNG is then a JPEG.
QString MimeTypeOf(const QByteArray& bytes) {
  return bytes.startsWith("\x89PNG") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

// The folder's entry of that name and kind, in any letter case.
QString EntryNamed(const QStringList& entries, const QString& wanted) {
  for (const QString& entry : entries)
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return entry;
  return QString();
}

std::optional<TagPicture> CoverIn(const QString& folder, const std::function<void(const QString&)>& log) {
  const QStringList entries = FileNamesIn(folder);
  for (const char* name : kCoverNames) {
    for (const char* kind : kPictureKinds) {
      const QString entry = EntryNamed(entries, QStringLiteral("%1.%2").arg(QLatin1String(name), QLatin1String(kind)));
      if (entry.isEmpty()) continue;
      const QString path = QDir(folder).filePath(entry);
      QFile file;
      // A picture larger than a tag takes is no cover (it would make the tag as large as the audio).
      if (!OpenToRead(file, path) || file.size() > kMaxTagPictureBytes) continue;
      const QByteArray bytes = file.readAll();
      if (!LooksLikeWholePicture(bytes)) {
        if (log) log(QStringLiteral("%1: no JPEG or PNG picture that can be read, left out as a cover").arg(path));
        continue;
      }
      return TagPicture{kFrontCoverPicture, MimeTypeOf(bytes), QString(), bytes};
    }
  }
  return std::nullopt;
}

}  // namespace

bool LooksLikeWholePicture(const QByteArray& bytes) {
  if (bytes.startsWith("\xff\xd8\xff")) return bytes.endsWith("\xff\xd9");
  static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
  // A PNG has its first chunk's type at byte 12, after the 8-byte signature and a 4-byte length;
  // its last 8 bytes are the type IEND and a checksum.
  if (bytes.startsWith(kPngSignature))
    return bytes.mid(12, 4) == "IHDR" && bytes.right(8).startsWith("IEND");
  return false;
}

std::optional<TagPicture> FindFolderCover(const QString& sourcePath, const std::function<void(const QString&)>& log) {
  const QDir folder = QFileInfo(sourcePath).dir();
  if (std::optional<TagPicture> own = CoverIn(folder.path(), log)) return own;
  // For any other folder the search ends here, as a picture in its parent need not belong to this
  // album.
  if (!IsDiscFolder(folder.dirName())) return std::nullopt;
  return CoverIn(QFileInfo(folder.path()).path(), log);
}

}  // namespace velmo
