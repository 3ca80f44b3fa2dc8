/*
 * Writes and reads whole files for the registry tests and runs the build's velmo-reg program with
 * given arguments.
 */
#include "tests/platform/registry/HiveFiles.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <stdexcept>

namespace velmo::test {

// A failed open or a short write throws, so a test stops instead of going on with a hive it did
// not set up.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

// A file that cannot be opened reads as empty, so the result alone does not tell a missing file
// from an empty one.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int VelmoReg(const QStringList& arguments, QByteArray* output) {
  return RunProgram(BinDir() + "/velmo-reg", arguments, output);
}

}  // namespace velmo::test
