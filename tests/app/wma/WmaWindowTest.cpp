/*
 * Gives a test a private temporary folder and checks afterwards that conversions left nothing in
 * it. SetUp binds the reader library and points TMPDIR at the folder; TearDown expects no entries
 * and no open descriptors there, then puts the variable back. The free functions read a Progress
 * cell, name the MP3 beside a source and give a duration tolerance.
 */
#include "tests/app/wma/WmaWindowTest.h"

#include "tests/support/WmaFixtures.h"
#include "velmo/wma/vindra.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace velmo::test {

void WmaWindowTest::SetUp() {
  WindowTest::SetUp();
  // Kept for the rest of the process, as the program keeps it; ctest runs each case alone.
  ASSERT_TRUE(BindVindraFrom(BinDir())) << WmaUnavailableReason().toStdString();
  ASSERT_TRUE(temporary_.isValid());
  // An unset TMPDIR and an empty one both read as an empty value, so whether it was set is kept
  // apart for TearDown.
  hadTmpdir_ = qEnvironmentVariableIsSet("TMPDIR");
  previousTmpdir_ = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temporary_.path()));
  ASSERT_EQ(QDir::tempPath(), QFileInfo(temporary_.path()).canonicalFilePath());
}

void WmaWindowTest::TearDown() {
  // Nothing of ours is left in the temporary folder, neither by name nor held open.
  EXPECT_EQ(TemporaryEntries(), QStringList());
  EXPECT_EQ(OpenTemporaryFiles(), QStringList());
  if (hadTmpdir_)
    qputenv("TMPDIR", previousTmpdir_);
  else
    qunsetenv("TMPDIR");
  WindowTest::TearDown();
}

QString WmaWindowTest::CopyWma(const QString& name, int sampleRate, int channels, double seconds,
                               const QStringList& ffmpegExtra) {
  const QString path = FilePath(name);
  EXPECT_TRUE(QFile::copy(ToneWma(sampleRate, channels, seconds, ffmpegExtra), path)) << path.toStdString();
  return path;
}

QStringList WmaWindowTest::TemporaryEntries() const {
  return QDir(temporary_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList WmaWindowTest::OpenTemporaryFiles() const {
  // The closing slash keeps a sibling such as /tmp/ab1 from matching /tmp/ab.
  const QString folder = QFileInfo(temporary_.path()).canonicalFilePath() + u'/';
  QStringList open;
  const QString fds = QStringLiteral("/proc/self/fd/");
  for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t length = readlink(QFile::encodeName(fds + fd).constData(), target, sizeof target);
    if (length <= 0) continue;  // the listing's own descriptor, closed meanwhile
    // readlink writes no terminating zero, so the length it returned bounds the name.
    const QString path = QFile::decodeName(QByteArray(target, length));
    if (path.startsWith(folder)) open << path;
  }
  return open;
}

double ProgressPercent(const QString& text) {
  if (!text.endsWith(u'%')) return -1;
  bool ok = false;
  const double percent = text.chopped(1).trimmed().toDouble(&ok);
  return ok ? percent : -1;
}

QString Mp3Of(const QString& source) { return source.left(source.lastIndexOf(u'.')) + ".mp3"; }

double TwoFrames(int sampleRate) {
  // At 44100 Hz this gives 2 * 1152 / 44100, about 0.052 s; at 22050 Hz, 2 * 576 / 22050, the
  // same.
  const int samplesPerFrame = sampleRate >= 32000 ? 1152 : 576;  // MPEG-1, else MPEG-2 and 2.5
  return 2.0 * samplesPerFrame / sampleRate;
}

}  // namespace velmo::test
