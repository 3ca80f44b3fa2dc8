// One album encoded by several windowless processes into one destination folder, at once or one
// run after another, ends with the same album values in every track as one process gives, and
// `loudgain -a` agrees with them; an album update cut short is completed by the next run; a
// foreign MP3 beside the album and an album already up to date are left byte for byte.
#include "tests/support/FolderLockHolder.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/TagFixtures.h"
#include "velmo/tags/AlbumRecord.h"
#include "velmo/tags/TagPadding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

using test::SomeoneWaitsForTheLockOf;

const QStringList kTracks{"a", "b", "c", "d"};

class AlbumAcrossRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("home");
    QDir(dir_.path()).mkpath("src/album");
    const double amplitudes[] = {0.9, 0.3, 0.1, 0.05};
    for (int i = 0; i < 4; ++i)
      test::WriteSoundFile(Source(kTracks[i]), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0 + i, amplitudes[i]);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Source(const QString& track) const { return Path("src/album/" + track + ".wav"); }
  QString Mp3(const QString& out, const QString& track) const { return Path(out + "/" + track + ".mp3"); }

  // A windowless --replaygain run of these tracks into the folder, started and not waited for.
  std::unique_ptr<QProcess> Start(const QString& out, const QStringList& tracks, const QStringList& options = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMO_AUTOENCODE_FILES",
                             "VELMO_AUTOENCODE_EXIT"})
      environment.remove(name);
    environment.insert("HOME", Path("home"));
    environment.insert("VELMO_REGISTRY", Path("settings.json"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{"--encode", "--exit", "--replaygain", "-j", "1", "-o", Path(out)};
    arguments << options;
    for (const QString& track : tracks) arguments << Source(track);
    process->start(test::BinDir() + "/velmo", arguments);
    return process;
  }
  static int Ended(QProcess& process) {
    if (!process.waitForFinished(120000)) process.kill();
    process.waitForFinished();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  int Run(const QString& out, const QStringList& tracks, const QStringList& options = {}) {
    return Ended(*Start(out, tracks, options));
  }

  QString Text(const QString& mp3, const char* description) const {
    const auto texts = test::UserTexts(mp3);
    const auto found = texts.find(QString::fromLatin1(description));
    return found == texts.end() ? QString() : found->second;
  }
  // Every track of the folder holds the same album gain and peak; the gain in dB.
  double OneAlbumGain(const QString& out) const {
    const QString gain = Text(Mp3(out, "a"), "REPLAYGAIN_ALBUM_GAIN");
    const QString peak = Text(Mp3(out, "a"), "REPLAYGAIN_ALBUM_PEAK");
    EXPECT_TRUE(gain.endsWith(" dB")) << out.toStdString();
    for (const QString& track : kTracks) {
      EXPECT_EQ(Text(Mp3(out, track), "REPLAYGAIN_ALBUM_GAIN"), gain) << (out + " " + track).toStdString();
      EXPECT_EQ(Text(Mp3(out, track), "REPLAYGAIN_ALBUM_PEAK"), peak) << (out + " " + track).toStdString();
    }
    return gain.chopped(3).toDouble();
  }
  std::map<QString, QByteArray> Bytes(const QString& out) const {
    std::map<QString, QByteArray> bytes;
    for (const QString& name : QDir(Path(out)).entryList(QDir::Files | QDir::Hidden)) {
      QFile file(Path(out + "/" + name));
      bytes[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return bytes;
  }
  // The files' modification times, in nanoseconds.
  std::map<QString, qint64> WriteTimes(const QString& out) const {
    std::map<QString, qint64> times;
    for (const QString& name : QDir(Path(out)).entryList(QDir::Files | QDir::Hidden)) {
      struct stat status {};
      if (::stat(QFile::encodeName(Path(out + "/" + name)).constData(), &status) == 0)
        times[name] = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return times;
  }
  // What a kill in the middle of its album update leaves in a track: its album values and stamp
  // hidden (the first step of the update), its track record kept.
  void HideAlbumValues(const QString& mp3) const {
    const int fd = ::open(QFile::encodeName(mp3).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    const Result<TagFrames> tag = ReadTagFrames(fd);
    ASSERT_TRUE(tag) << tag.reason().toStdString();
    qint64 albumStart = -1;
    for (size_t i = 0; i + 1 < tag->frames.size(); ++i)
      if (tag->frames[i].id == "PRIV" && tag->frames[i].bytes.contains(kTrackRecordOwner))
        albumStart = tag->frames[i + 1].offset;
    ASSERT_GT(albumStart, 0) << mp3.toStdString();
    ASSERT_EQ(::pwrite(fd, "\0\0\0\0", 4, albumStart), 4);
    ::close(fd);
    ASSERT_TRUE(Text(mp3, "REPLAYGAIN_ALBUM_GAIN").isEmpty());
  }

  QTemporaryDir dir_;
};

// loudgain's album gain of the folder's tracks, in dB.
double LoudgainAlbumGain(const QStringList& mp3s) {
  QByteArray output;
  EXPECT_EQ(test::RunProgram("loudgain", QStringList{"-a", "-q", "-O", "-s", "s"} + mp3s, &output), 0);
  for (const QByteArray& line : output.split('\n'))
    if (line.startsWith("Album\t")) return line.split('\t').value(8).split(' ').value(0).toDouble();
  ADD_FAILURE() << "loudgain gave no album line: " << output.constData();
  return 0;
}

// The split album's tracks end with one album value: the one a single process gives the whole
// album, and the one loudgain measures over the same files.
TEST_F(AlbumAcrossRuns, AnAlbumSplitOverTwoProcessesAtOnceOrTwoRunsGetsOneValueInEveryTrack) {
  ASSERT_EQ(Run("whole", kTracks), 0);
  QStringList wholeMp3s;
  for (const QString& track : kTracks) wholeMp3s << Mp3("whole", track);
  const double played = LoudgainAlbumGain(wholeMp3s);
  const double whole = OneAlbumGain("whole");
  EXPECT_NEAR(whole, played, 0.1);

  const std::unique_ptr<QProcess> first = Start("together", {"a", "b"});
  const std::unique_ptr<QProcess> second = Start("together", {"c", "d"});
  ASSERT_EQ(Ended(*first), 0);
  ASSERT_EQ(Ended(*second), 0);
  EXPECT_NEAR(OneAlbumGain("together"), whole, 0.01);

  ASSERT_EQ(Run("apart", {"a", "c"}), 0);
  ASSERT_EQ(Run("apart", {"b", "d"}), 0);
  EXPECT_NEAR(OneAlbumGain("apart"), whole, 0.01);
}

TEST_F(AlbumAcrossRuns, TheAlbumUpdateWaitsForTheFolderLockAndThenCountsWhatIsThereByThen) {
  ASSERT_EQ(Run("out", {"a", "b"}), 0);
  const int folder = ::open(QFile::encodeName(Path("out")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  struct stat status {};
  ASSERT_EQ(::fstat(folder, &status), 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  const std::unique_ptr<QProcess> run = Start("out", {"c", "d"});
  // The run encodes its tracks and then waits for the folder; no album value is written meanwhile.
  bool waited = false;
  for (int tries = 0; tries < 1200 && !waited && run->state() != QProcess::NotRunning; ++tries) {
    waited = SomeoneWaitsForTheLockOf(status.st_ino);
    if (!waited) QThread::msleep(50);
  }
  EXPECT_TRUE(waited) << "the run never waited for the folder's lock";
  EXPECT_TRUE(Text(Mp3("out", "c"), "REPLAYGAIN_ALBUM_GAIN").isEmpty());
  ::close(folder);  // lets go of the lock
  ASSERT_EQ(Ended(*run), 0);
  OneAlbumGain("out");
  EXPECT_TRUE(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden).size() == 4) << "no lock file is left";
}

TEST_F(AlbumAcrossRuns, AnInterruptedUpdateIsCompletedAndAnAlbumUpToDateIsLeftByteForByte) {
  ASSERT_EQ(Run("whole", kTracks), 0);
  QStringList wholeMp3s;
  for (const QString& track : kTracks) wholeMp3s << Mp3("whole", track);
  const double played = LoudgainAlbumGain(wholeMp3s);
  // A foreign MP3 beside the album: a track whose record is gone, which no album measures or writes.
  ASSERT_TRUE(QFile::copy(Mp3("whole", "a"), Path("foreign.mp3")));
  ASSERT_EQ(Run("out", {"a", "b", "c"}), 0);
  HideAlbumValues(Path("foreign.mp3"));
  {
    const int fd = ::open(QFile::encodeName(Path("foreign.mp3")).constData(), O_RDWR);
    const Result<TagFrames> tag = ReadTagFrames(fd);
    ASSERT_TRUE(tag);
    for (const TagFrame& frame : tag->frames)
      if (frame.id == "PRIV") ASSERT_EQ(::pwrite(fd, "\0\0\0\0", 4, frame.offset), 4);
    ::close(fd);
  }
  ASSERT_TRUE(QFile::copy(Path("foreign.mp3"), Mp3("out", "foreign")));
  const QByteArray foreign = Bytes("out")["foreign.mp3"];

  // The second run is killed in its album update: d is written, a and b have lost their values.
  ASSERT_EQ(Run("out", {"d"}), 0);
  HideAlbumValues(Mp3("out", "a"));
  HideAlbumValues(Mp3("out", "b"));
  ASSERT_EQ(Run("out", kTracks, {"--skip-existing"}), 0);
  EXPECT_NEAR(OneAlbumGain("out"), played, 0.1);
  EXPECT_EQ(Bytes("out")["foreign.mp3"], foreign) << "a foreign MP3 is never written";
  EXPECT_TRUE(Text(Mp3("out", "foreign"), "REPLAYGAIN_ALBUM_GAIN").isEmpty());

  // Nothing left to do: no file is written again, not even with the bytes it holds.
  const std::map<QString, QByteArray> done = Bytes("out");
  const std::map<QString, qint64> written = WriteTimes("out");
  ASSERT_EQ(Run("out", kTracks, {"--skip-existing"}), 0);
  EXPECT_EQ(Bytes("out"), done);
  EXPECT_EQ(WriteTimes("out"), written);
}

// The destination chosen may be a link to the folder (a library on another disk): the album's
// values are written there as into the folder itself, whichever of the two names a run is given.
TEST_F(AlbumAcrossRuns, AnAlbumWhoseDestinationIsALinkToItsFolderGetsItsValues) {
  ASSERT_EQ(Run("whole", kTracks), 0);
  const double whole = OneAlbumGain("whole");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("disk"));
  ASSERT_EQ(::symlink("disk", QFile::encodeName(Path("linked")).constData()), 0);
  ASSERT_EQ(Run("disk", {"a", "b"}), 0);
  ASSERT_EQ(Run("linked", {"c", "d"}), 0);
  EXPECT_NEAR(OneAlbumGain("disk"), whole, 0.01);
}

}  // namespace
}  // namespace velmo
