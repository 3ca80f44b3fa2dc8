/*
 * Derives the program's folders from the link /proc/self/exe, read again on each call.
 * ExecutableFolder is the base of the others, and its empty result means unknown to them.
 */
#include "velmo/diagnostics/ProgramLocation.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace velmo {

QString ExecutableFolder() {
  char executable[4096];
  const ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
  // readlink writes no terminating NUL, so the text is bounded by n.
  if (n <= 0) return {};
  const QString path = PathFromBytes(QByteArray(executable, int(n)));
  return path.left(path.lastIndexOf(u'/'));
}

QString PrivateLibraryFolder() {
  const QString folder = ExecutableFolder();
  // cleanPath works on the text alone: "/opt/bin/../lib/velmo" becomes "/opt/lib/velmo".
  return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QStringLiteral("/../lib/velmo"));
}

QString InstalledDataFolder() {
  const QString folder = ExecutableFolder();
  if (folder.isEmpty()) return {};
  const QString data = QDir::cleanPath(folder + QStringLiteral("/../share/velmo"));
  return QFileInfo(data).isDir() ? data : QString();
}

QByteArray LibraryToLoad(const char* bareName) {
  const QString executableFolder = ExecutableFolder();
  if (!executableFolder.isEmpty()) {
    for (const QString& folder : {executableFolder, PrivateLibraryFolder()}) {
      const QByteArray path = PathBytes(folder + u'/') + bareName;
      // Existence alone decides, and the first folder that has the name wins.
      if (access(path.constData(), F_OK) == 0) return path;
    }
  }
  return QByteArray(bareName);
}

}  // namespace velmo
