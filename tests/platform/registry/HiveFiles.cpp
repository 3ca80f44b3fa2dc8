#include "tests/platform/registry/HiveFiles.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmo::test {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int VelmoReg(const QStringList& arguments, QByteArray* output) {
  return RunProgram(BinDir() + "/velmo-reg", arguments, output);
}

ReadOnlyMount::ReadOnlyMount() {
  const QByteArray target = QFile::encodeName(dir_.path());
  if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  mounted_ = true;
}

ReadOnlyMount::~ReadOnlyMount() {
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void ReadOnlyMount::add(const QString& name, const QByteArray& bytes) { WriteFile(path(name), bytes); }

bool ReadOnlyMount::makeReadOnly() {
  const QByteArray target = QFile::encodeName(dir_.path());
  if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace velmo::test
