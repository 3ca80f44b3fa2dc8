/*
 * Compares the modification times of source and destination through stat, and takes any failed
 * stat as not up to date.
 */
#include "velmo/run/UpToDate.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QFile>
#include <sys/stat.h>

namespace velmo {
namespace {

bool Stat(const QString& path, struct stat& info) {
  return ::stat(PathBytes(path).constData(), &info) == 0;
}

bool NotOlder(const timespec& a, const timespec& b) {
  // Nanoseconds count only when the seconds are equal: 5 s 0 ns beats 4 s 9 ns, and equal times
  // pass.
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

}  // namespace

bool IsUpToDate(const QString& source, const QString& destination) {
  struct stat destinationInfo {};
  struct stat sourceInfo {};
  if (destination.isEmpty() || !Stat(destination, destinationInfo) || !S_ISREG(destinationInfo.st_mode))
    return false;
  if (source.isEmpty() || !Stat(source, sourceInfo)) return false;
  return NotOlder(destinationInfo.st_mtim, sourceInfo.st_mtim);
}

}  // namespace velmo
