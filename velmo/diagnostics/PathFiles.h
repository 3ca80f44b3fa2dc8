#pragma once
// What Qt's file classes do for a path, done on its exact bytes (velmo/diagnostics/PathBytes.h):
// QFile, QFileInfo and QDir pass a name through Qt's codec, which loses the bytes that are not UTF-8.

#include "velmo/diagnostics/Result.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/stat.h>

namespace velmo {

// path made absolute against the current folder (not cleaned), as QFileInfo::absoluteFilePath()
// would, which loses a relative name's bytes that are no UTF-8.
QString AbsolutePathOf(const QString& path);

// stat(2) of path, links followed; empty when it fails (errno tells why).
std::optional<struct stat> StatusAt(const QString& path);
// What QFileInfo's exists(), isDir(), isFile() and size() tell, links followed: nothing there is
// neither a folder nor a file, and its size is 0.
bool ExistsAt(const QString& path);
bool IsFolderAt(const QString& path);
bool IsFileAt(const QString& path);
qint64 SizeAt(const QString& path);

// Opens file for reading on path, as QFile::open(QIODevice::ReadOnly) would; fails with the
// system's reason, without the path.
Result<> OpenToRead(QFile& file, const QString& path);

// The names of the regular files in folder (links to one too, hidden ones included) in the order
// QDir::entryList(QDir::Files | QDir::Hidden) gives them: by name, letter case aside.
QStringList FileNamesIn(const QString& folder);
// The names of everything in folder (but "." and ".."; broken links too), in the same order.
QStringList EntryNamesIn(const QString& folder);

}  // namespace velmo
