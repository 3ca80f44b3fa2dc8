#include "velmo/diagnostics/LogLocation.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/diagnostics/SettingsKey.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

const QString kLogFileName = QStringLiteral("velmo.log");

// Refused by permissions or a read-only file system. Other failures (a path below a regular file)
// are left to the write, which ignores them as it always did.
bool WriteRefused(const QString& path) {
  if (access(PathBytes(path).constData(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

// The installation folder takes the log when the user may append to its velmo.log or, when there is
// none yet, create one in the folder.
bool UserMayWriteLogIn(const QString& folder, const QString& log) {
  struct stat status {};
  if (lstat(PathBytes(log).constData(), &status) == 0) return !WriteRefused(log);
  return !WriteRefused(folder.isEmpty() ? QStringLiteral("/") : folder);
}

// Creates the missing folders of path, each private to the user as the XDG base directories
// ask; folders that exist keep their mode.
void MakePrivateFolders(const QString& path) {
  QString done;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    done += u'/' + part;
    mkdir(PathBytes(done).constData(), 0700);
  }
}

}  // namespace

QString StateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
  return QDir::cleanPath(base + QStringLiteral("/velmo"));
}

LogLocation ChooseLogLocation(const std::optional<QString>& installFolder) {
  if (!installFolder) return {kLogFileName, false};
  const QString inInstallFolder = *installFolder + u'/' + kLogFileName;
  if (!InstallFolderGone(*installFolder) && UserMayWriteLogIn(*installFolder, inInstallFolder))
    return {inInstallFolder, false};

  const QString folder = StateFolder();
  if (!QDir(folder).exists()) MakePrivateFolders(folder);
  return {folder + u'/' + kLogFileName, true};
}

}  // namespace velmo
