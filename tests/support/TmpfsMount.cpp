/*
 * Mounts a tmpfs over a temporary folder, writes files into it and can then remount it read-only.
 * Refused mounts are reported through error_, failed writes by exceptions. Files must be added
 * before makeReadOnly.
 */
#include "tests/support/TmpfsMount.h"

#include <QFile>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmo::test {

TmpfsMount::TmpfsMount(const char* size) {
  const QByteArray target = QFile::encodeName(dir_.path());
  const QByteArray options = QByteArray("size=") + size;
  if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
  // Detaching works even while a file there is still open. It happens before dir_ is destroyed,
  // which then removes a plain folder.
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void TmpfsMount::add(const QString& name, const QByteArray& bytes) {
  QFile file(path(name));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path(name).toStdString());
}

void TmpfsMount::fill(qint64 leaveFree) {
  struct statvfs space {};
  if (::statvfs(QFile::encodeName(root()).constData(), &space) != 0)
    throw std::runtime_error("cannot read the free space of " + root().toStdString());
  // With 256 free blocks of 4096 bytes and leaveFree 4096, the filler takes 1044480 bytes.
  add("filler", QByteArray(qsizetype(qint64(space.f_bavail * space.f_bsize) - leaveFree), 'f'));
}

bool TmpfsMount::makeReadOnly() {
  const QByteArray target = QFile::encodeName(dir_.path());
  // A remount replaces the flags, so the first mount's two are repeated.
  if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace velmo::test
