/*
 * Unpacks a file's 64-bit version into four 16-bit numbers and words them as text, for the running
 * program by way of /proc/self/exe.
 */
#include "velmo/diagnostics/Version.h"
#include "velmo/diagnostics/PathBytes.h"

#include "platform/version/FileVersion.h"
#include <QFile>

namespace velmo {

uint64_t ReadFileVersion(const QString& fileName) {
  return fileversion::ReadFileVersion(PathBytes(fileName).constData());
}

QString VersionText(uint64_t fileVersion) {
  // 0x0001000200030004 gives "1.2.4 RC3": the build is shown third, and the release only picks the
  // suffix.
  const unsigned major = unsigned(fileVersion >> 48) & 0xFFFF;
  const unsigned minor = unsigned(fileVersion >> 32) & 0xFFFF;
  const unsigned release = unsigned(fileVersion >> 16) & 0xFFFF;
  const unsigned build = unsigned(fileVersion) & 0xFFFF;
  QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
  if (release == 0)
    text += QStringLiteral(" beta");
  else if (release < 15)
    text += QStringLiteral(" RC") + QString::number(release);
  return text;
}

QString GetVersionText() { return VersionText(ReadFileVersion(QStringLiteral("/proc/self/exe"))); }

}  // namespace velmo
