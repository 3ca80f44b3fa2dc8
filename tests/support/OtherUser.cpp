/*
 * Lets a root process run programs under another user's ids and hand that user a folder. Callers
 * ask CanActAsOtherUser first, since changing ids and owners both need root.
 */
#include "tests/support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {

// Being root is not enough: setpriv must also be found on the PATH.
bool CanActAsOtherUser() { return ::geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty(); }

bool RunAsOtherUser(const QString& program, const QStringList& arguments) {
  const QString id = QString::number(kOtherUserId);
  QProcess process;
  // Clearing the groups matters because the child would otherwise keep root's supplementary
  // groups.
  process.start(QStringLiteral("setpriv"), QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} + arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool GiveFolderToOtherUser(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  for (QString above = QFileInfo(folder).absolutePath(); above != QLatin1String("/");
       above = QFileInfo(above).absolutePath()) {
    struct stat status {};
    if (::stat(QFile::encodeName(above).constData(), &status) != 0) return false;
    // Adds only the search bits and keeps the rest, so 0700 becomes 0711: the other user can pass
    // through but not list.
    if (::chmod(QFile::encodeName(above).constData(), (status.st_mode & 07777) | 0111) != 0) return false;
  }
  return ::chown(QFile::encodeName(folder).constData(), kOtherUserId, kOtherUserId) == 0;
}

}  // namespace velmo::test
