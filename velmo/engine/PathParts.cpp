/*
 * Splits paths as plain text at the last slash, without asking the file system, and shortens names
 * by their encoded length.
 */
#include "velmo/engine/PathParts.h"
#include "velmo/diagnostics/PathBytes.h"

namespace velmo {

QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// With no slash, lastIndexOf gives -1, so mid(0) keeps everything; a trailing slash gives an empty
// name.
QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString CutToBytes(const QString& name, int maxBytes) {
  int bytes = 0;
  qsizetype i = 0;
  while (i < name.size()) {
    const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
    // What the character takes in the name's bytes: an escaped byte takes one.
    const int width = int(PathBytes(QStringView(name).mid(i, pair ? 2 : 1)).size());
    // With maxBytes 4, "aéé" stops at 3 bytes, since another é would make 5.
    if (bytes + width > maxBytes) break;
    bytes += width;
    i += pair ? 2 : 1;
  }
  return name.left(i);
}

}  // namespace velmo
