/*
 * Gives a test its folder and settings key, with the folder checked before the key names it, then
 * writes tones and reads the log there.
 */
#include "tests/support/FolderFixture.h"

#include <QFile>

namespace velmo::test {

void FolderTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  registry_.createSettingsKey(dir_.path());
}

QString FolderTest::Wav(const QString& name, int rate, int channels, double seconds) {
  WriteWav(Path(name), rate, channels, seconds);
  return Path(name);
}

QString FolderTest::Log() const {
  QFile log(Path("velmo.log"));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

}  // namespace velmo::test
