/*
 * Small helpers for versions, the title, wildcards, writing and ticks. Two of them keep
 * process-wide state: the tick source is an atomic pointer and the title sits behind a mutex, so
 * both can be read while another thread sets them. The others work from their arguments and keep
 * nothing between calls.
 */
#include "velmo/diagnostics/utils.h"

#include "platform/version/FileVersion.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>

#include <unistd.h>
#include <mutex>

namespace velmo {
namespace {

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<uint64_t (*)()> tickSource{&SteadyMilliseconds};

}  // namespace

uint64_t GetTickCount() { return tickSource.load()(); }

void SetTickCountSource(uint64_t (*source)()) { tickSource.store(source ? source : &SteadyMilliseconds); }

uint64_t ReadFileVersion(const QString& fileName) {
  return fileversion::ReadFileVersion(QFile::encodeName(fileName).constData());
}

QString VersionText(uint64_t fileVersion) {
  const unsigned major = unsigned(fileVersion >> 48) & 0xFFFF;
  const unsigned minor = unsigned(fileVersion >> 32) & 0xFFFF;
  const unsigned release = unsigned(fileVersion >> 16) & 0xFFFF;
  const unsigned build = unsigned(fileVersion) & 0xFFFF;
  // Major 3, minor 1, release 2, build 7 give "3.1.7 RC2"; release 15 gives plain "3.1.7".
  QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
  if (release == 0)
    text += QStringLiteral(" beta");
  else if (release < 15)
    text += QStringLiteral(" RC") + QString::number(release);
  return text;
}

QString GetVersionText() { return VersionText(ReadFileVersion(QStringLiteral("/proc/self/exe"))); }

namespace {
std::mutex titleMutex;
QString applicationTitle = QStringLiteral("Velmo");
}  // namespace

QString ApplicationTitle() {
  const std::lock_guard<std::mutex> lock(titleMutex);
  // The copy is made while the lock is held, so a later SetApplicationTitle does not touch the
  // caller's string.
  return applicationTitle;
}

void SetApplicationTitle(const QString& title) {
  const std::lock_guard<std::mutex> lock(titleMutex);
  applicationTitle = title;
}

bool MatchWildcard(const QString& pattern, const QString& text) {
  // Compared by characters (code points), so "?" stands for one character of a UTF-8 name.
  const QList<uint> p = pattern.toUcs4();
  const QList<uint> t = text.toUcs4();
  if (p.isEmpty() || t.isEmpty()) return false;
  qsizetype pi = 0, ti = 0;
  qsizetype restart = -1;  // pattern position after the last '*'
  qsizetype starText = 0;  // text position that '*' has swallowed up to
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      // The star first stands for nothing; each later mismatch lets it take one more character.
      restart = ++pi;
      starText = ti;
    } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (restart >= 0) {
      // Only the last star is retried. With "*.mp3" and "a.mp.mp3" the first ".mp" fails at the
      // second dot, and the match succeeds once the star has taken "a.mp".
      pi = restart;
      ti = ++starText;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Pattern left over means the text was too short, as "a?" for "a".
  return pi == p.size();
}

bool WriteAll(int fd, const void* bytes, size_t length, int64_t offset) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    // One call may take only part of the bytes, hence the loop; pwrite leaves the descriptor's own
    // position alone.
    const ssize_t n = offset < 0 ? write(fd, at, length) : pwrite(fd, at, length, off_t(offset));
    if (n < 0) {
      // Interrupted before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // nothing taken and no reason given: treat as a full device
      errno = ENOSPC;
      return false;
    }
    at += n;
    length -= size_t(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace velmo
