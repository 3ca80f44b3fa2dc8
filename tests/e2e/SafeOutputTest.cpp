// The built program, unattended, against hostile files and faults of real file systems: what is on
// disk afterwards, what the log names and the exit code.
#include "tests/e2e/UnattendedVelmo.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TmpfsMount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

class SafeOutput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  int RunVelmo(const QStringList& sources, QByteArray* errors) {
    registry_.createSettingsKey(dir_.path());
    return RunUnattended(dir_.path(), registry_.path(), sources, errors);
  }
  QString Log() const {
    QFile log(Path("velmo.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  // Every name in a folder, hidden ones too, but the log.
  static QStringList Entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    names.removeAll("velmo.log");
    return names;
  }

  QTemporaryDir dir_;
  ScopedRegistry registry_;
};

TEST_F(SafeOutput, AKillInTheMiddleOfAJobLeavesTheEarlierMp3ByteForByte) {
  WriteWav(Path("long.wav"), 44100, 2, 240.0);
  const QByteArray earlier = "the MP3 of an earlier run";
  Write(Path("long.mp3"), earlier);

  registry_.createSettingsKey(dir_.path());
  UnattendedVelmo velmo(dir_.path(), registry_.path());
  velmo.start({Path("long.wav")});
  // Killed once the new MP3 is being written.
  QDeadlineTimer deadline(60000);
  QString part;
  while (part.isEmpty() && !deadline.hasExpired()) {
    for (const QString& name : Entries(dir_.path()))
      if (name.endsWith(".part") && QFileInfo(Path(name)).size() > 0) part = name;
    QThread::msleep(5);
  }
  ASSERT_FALSE(part.isEmpty()) << "the job never wrote";
  ::kill(pid_t(velmo.process().processId()), SIGKILL);
  QByteArray errors;
  EXPECT_EQ(velmo.finish(&errors), -1);

  EXPECT_EQ(Read(Path("long.mp3")), earlier);
  EXPECT_EQ(Entries(dir_.path()), (QStringList{part, "long.mp3", "long.wav"}));  // nothing visible is new
  // A later job for that destination clears what the killed one left.
  AgeByAMinute(Path(part));
  WriteWav(Path("long.wav"), 44100, 2, 1.0);
  ASSERT_EQ(RunVelmo({Path("long.wav")}, &errors), 0) << errors.constData();
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"long.mp3", "long.wav"}));
  EXPECT_NEAR(ProbeDuration(Path("long.mp3")), 1.0, 0.1);
}

TEST_F(SafeOutput, AFullDestinationFailsTheJobByNameAndKeepsTheEarlierMp3) {
  TmpfsMount disk("2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error().toStdString();
  const QString source = disk.path("a.wav");
  WriteWav(source, 44100, 2, 5.0);
  const QByteArray earlier(4096, 'e');
  disk.add("a.mp3", earlier);
  // Room for a few kilobytes of the new MP3, not for its 80.
  disk.fill(16384);

  QByteArray errors;
  EXPECT_EQ(RunVelmo({source}, &errors), 1) << errors.constData();
  EXPECT_TRUE(Log().contains(source)) << Log().toStdString();
  EXPECT_EQ(Read(disk.path("a.mp3")), earlier);
  EXPECT_EQ(Entries(disk.root()), (QStringList{"a.mp3", "a.wav", "filler"}));
}

TEST_F(SafeOutput, AnMp3ThatDoesNotReachTheDiskFailsTheRunAndKeepsTheEarlierOne) {
  WriteWav(Path("a.wav"), 44100, 2, 1.0);
  const QByteArray earlier = "the MP3 of an earlier run";
  Write(Path("a.mp3"), earlier);
  registry_.createSettingsKey(dir_.path());
  UnattendedVelmo velmo(dir_.path(), registry_.path());
  velmo.environment().insert("LD_PRELOAD", FAILING_FSYNC_LIBRARY);
  velmo.environment().insert("VELMO_TEST_FAILING_FSYNC", dir_.path());
  // Under the sanitizer build the preloaded shim comes before ASan's runtime, which ASan would refuse.
  const QString asan = velmo.environment().value("ASAN_OPTIONS");
  velmo.environment().insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
  velmo.start({Path("a.wav")});
  QByteArray errors;
  EXPECT_EQ(velmo.finish(&errors), 1) << errors.constData();
  EXPECT_TRUE(Log().startsWith(Path("a.wav") + ": Cannot write " + Path("a.mp3") + " to disk: ")) << Log().toStdString();
  EXPECT_EQ(Read(Path("a.mp3")), earlier);
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"a.mp3", "a.wav"}));
}

// A truncated song re-encoded must not turn a good MP3 of it into a shorter one.
TEST_F(SafeOutput, ATruncatedWavIsReportedFailsTheRunAndKeepsTheGoodMp3OfAnEarlierRun) {
  WriteWav(Path("cut.wav"), 44100, 2, 4.0);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({Path("cut.wav")}, &errors), 0) << errors.constData();
  const QByteArray good = Read(Path("cut.mp3"));
  ASSERT_TRUE(QFile::resize(Path("cut.wav"), 44 + 2 * 44100 * 4));
  EXPECT_EQ(RunVelmo({Path("cut.wav")}, &errors), 1) << errors.constData();
  EXPECT_EQ(Log(), Path("cut.wav") + ": the file is shorter than its header says\r\n");
  EXPECT_EQ(Read(Path("cut.mp3")), good);
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"cut.mp3", "cut.wav"})) << "no partial file is left";
}

// Opening a FIFO waits for its other end for good; the program must neither open one as a source
// nor write into one where an MP3 goes.
TEST_F(SafeOutput, FifosAreReportedByNameAndTheProgramEndsByItself) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("p.wav")).constData(), 0644), 0);
  WriteWav(Path("good.wav"), 44100, 2, 1.0);
  WriteWav(Path("other.wav"), 44100, 2, 1.0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("other.mp3")).constData(), 0644), 0);

  QByteArray errors;
  EXPECT_EQ(RunVelmo({Path("p.wav"), Path("good.wav"), Path("other.wav")}, &errors), 1) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("good.mp3")), 1.0, 0.1);
  const QString log = Log();
  EXPECT_TRUE(log.contains(Path("p.wav") + ": not a regular file (a FIFO)")) << log.toStdString();
  EXPECT_TRUE(log.contains(Path("other.mp3") + ": not a regular file (a FIFO)")) << log.toStdString();
  struct stat status {};
  ASSERT_EQ(::lstat(QFile::encodeName(Path("other.mp3")).constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(SafeOutput, SourcesOfOneNameInOneFolderGetAnMp3Each) {
  WriteWav(Path("a.wav"), 44100, 2, 1.0);
  WriteSoundFile(Path("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 3.0);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({Path("a.wav"), Path("a.flac")}, &errors), 0) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("a.mp3")), 1.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Path("a (2).mp3")), 3.0, 0.1);
}

TEST_F(SafeOutput, ALinkAtTheDestinationIsReplacedAndItsTargetIsUntouched) {
  WriteWav(Path("a.wav"), 44100, 2, 1.0);
  const QByteArray kept = "a file the user keeps elsewhere";
  Write(Path("kept.bin"), kept);
  ASSERT_EQ(::symlink("kept.bin", QFile::encodeName(Path("a.mp3")).constData()), 0);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({Path("a.wav")}, &errors), 0) << errors.constData();
  EXPECT_FALSE(QFileInfo(Path("a.mp3")).isSymLink());
  EXPECT_NEAR(ProbeDuration(Path("a.mp3")), 1.0, 0.1);
  EXPECT_EQ(Read(Path("kept.bin")), kept);
}

// A source of no frames is a song of no length: its job succeeds with an MP3 decoders read.
TEST_F(SafeOutput, ASourceWithoutSoundGivesAnMp3ThatDecodersRead) {
  WriteWav(Path("silent.wav"), 44100, 2, 0.0);
  WriteWav(Path("good.wav"), 44100, 2, 1.0);
  QByteArray errors;
  EXPECT_EQ(RunVelmo({Path("silent.wav"), Path("good.wav")}, &errors), 0) << errors.constData();
  EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
  EXPECT_LT(ProbeDuration(Path("silent.mp3")), 0.1);
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", Path("silent.mp3"), "-f", "null", "-"});
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  EXPECT_EQ(ffmpeg.exitCode(), 0);
  EXPECT_TRUE(ffmpeg.readAllStandardError().isEmpty());
  EXPECT_NEAR(ProbeDuration(Path("good.mp3")), 1.0, 0.1);
}

}  // namespace
}  // namespace velmo::test
