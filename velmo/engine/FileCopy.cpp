/*
 * Moves bytes between two open descriptors in blocks, and compares two files by path. CopyBytes
 * runs the loop and reports its end as a kind plus errno; CopyFileBytes only turns that into an
 * EncodeOutcome with text. Neither closes a descriptor or seeks, so a copy starts wherever `from`
 * stands.
 */
#include "velmo/engine/FileCopy.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/diagnostics/WriteAll.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace velmo {
namespace {

constexpr size_t kCopyBlock = 1 << 20;

}  // namespace

bool SameFileBytes(const QString& a, const QString& b) {
  QFile first, second;
  // Unequal sizes settle the answer before any content is read.
  if (!OpenToRead(first, a) || !OpenToRead(second, b) || first.size() != second.size())
    return false;
  while (!first.atEnd())
    if (first.read(qint64(kCopyBlock)) != second.read(qint64(kCopyBlock))) return false;
  return true;
}

CopyEnd CopyBytes(int from, int to, const CopyProgress& progress) {
  std::vector<char> block(kCopyBlock);
  uint64_t copied = 0;
  for (;;) {
    ssize_t got;
    // A read interrupted by a signal has failed at nothing, so it is tried again.
    do got = ::read(from, block.data(), block.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) return {CopyEnd::ReadFailed, errno};
    if (got == 0) return {CopyEnd::Completed};
    if (!WriteAll(to, block.data(), size_t(got))) return {CopyEnd::WriteFailed, errno};
    copied += uint64_t(got);
    bool cancel = false;
    // The count already includes the block just written, so a cancelled copy leaves that block in
    // the output.
    if (progress) progress(copied, cancel);
    if (cancel) return {CopyEnd::Stopped};
  }
}

EncodeOutcome CopyFileBytes(int from, int to, const CopyProgress& progress) {
  const CopyEnd end = CopyBytes(from, to, progress);
  switch (end.kind) {
    case CopyEnd::ReadFailed:
      return EncodeOutcome::failed(QStringLiteral("cannot be read: %1").arg(SystemText(end.error)));
    case CopyEnd::WriteFailed:
      return EncodeOutcome::failed(QStringLiteral("the copy cannot be written: %1").arg(SystemText(end.error)));
    case CopyEnd::Stopped:
      return EncodeOutcome::stopped();
    case CopyEnd::Completed:
      break;
  }
  return EncodeOutcome::completed();
}

}  // namespace velmo
