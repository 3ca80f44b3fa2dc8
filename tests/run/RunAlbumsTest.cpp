// ReplayGain over a run: each MP3 gets its track's values, and the jobs whose sources share a folder
// get one album's values once the last of them has ended, read back with TagLib.
#include "tests/run/RunToEnd.h"
#include "tests/support/FolderFixture.h"
#include "tests/support/FolderLockHolder.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/TagFixtures.h"
#include "velmo/run/EncodeRun.h"
#include "velmo/tags/TagText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmo::test {
namespace {

// Encodes generated tones through a real EncodeRun and reads the ReplayGain values back from the
// finished MP3s. Each test queues its jobs with AddJob and blocks in RunToEnd until the run has
// ended; Mp3, Status and AlbumGain then take the job's position in that queue. Tests that must
// step in while the run is going put a callback into display_, which the run reaches through
// ShowProgress. Text gives an empty string for a value the MP3 lacks, so isEmpty is how the tests
// tell that a gain was not written.
QString Text(const QString& mp3, const char* description) {
  const auto texts = UserTexts(mp3);
  const auto found = texts.find(QString::fromLatin1(description));
  return found == texts.end() ? QString() : found->second;
}

// A file that cannot be opened gives an empty array, just as an empty file does, so a comparison
// of two results proves something only once one of them is known not to be empty.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NullDisplay final : public RunDisplay {
 public:
  void ShowRunStart(bool) override {}
  void ShowProgress(const RunProgress& progress) override {
    if (onProgress) onProgress(progress);
  }
  void ShowRunEnd() override {
    shown.push_back("run end");
    if (onRunEnd) onRunEnd();
  }
  void ShowAlbumsBeingWritten() override { shown.push_back("albums being written"); }
  std::function<void(const RunProgress&)> onProgress;
  std::function<void()> onRunEnd;
  std::vector<std::string> shown;  // the run-end displays, in order
};

class ReplayGainRun : public FolderTest {
 protected:
  // A tone in the folder (made when missing) at that amplitude; its path.
  QString Tone(const QString& name, double amplitude, double seconds = 1.5) {
    const QString path = Path(name);
    // The names carry a folder, such as cd/loud.wav, which must exist before the file can be
    // written. mkpath also succeeds when the folder is already there, so several tones can share
    // one.
    QDir().mkpath(QFileInfo(path).path());
    WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, seconds, amplitude);
    return path;
  }
  void AddJob(const QString& source) {
    JobRecord job;
    job.Source = source;
    // Only the extension changes: cd/a.wav gives cd/a.mp3 in the same folder. Two sources that
    // differ only in their extension would therefore get the same destination.
    job.Destination = source.left(source.lastIndexOf(u'.')) + ".mp3";
    job.SampleRate = 44100;
    job.Settings = DefaultSettings;
    // Taken before the append, so the size is the index this job is about to get. The callbacks
    // rely on that when they compare RowIndex with a job's number.
    job.Row = int(jobs_.size());
    jobs_ << job;
  }
  QString Mp3(int job) const { return jobs_[job].Destination; }
  const JobStatus& Status(int job) const { return run_.Jobs().at(job).Status; }
  void RunToEnd(bool replayGain = true, int jobsAtOnce = 1, bool copyTags = true) {
    RunOptions options;
    options.JobsAtOnce = jobsAtOnce;
    options.ReplayGain = replayGain;
    options.CopyTags = copyTags;
    // The qualifier is needed: inside the class the bare name finds this member, which hides the
    // free function.
    test::RunToEnd(run_, jobs_, options);
  }
  // Every value a completed job's MP3 holds, and mp3val finds nothing wrong with it.
  void ExpectTrackValues(int job) {
    SCOPED_TRACE(Mp3(job).toStdString());
    EXPECT_EQ(Status(job).end, JobStatus::Completed);
    // This also fails when the value is missing, since an empty string does not end in the unit.
    EXPECT_TRUE(Text(Mp3(job), "REPLAYGAIN_TRACK_GAIN").endsWith(" dB"));
    EXPECT_FALSE(Text(Mp3(job), "REPLAYGAIN_TRACK_PEAK").isEmpty());
    EXPECT_EQ(Text(Mp3(job), "REPLAYGAIN_REFERENCE_LOUDNESS"), "-18.00 LUFS");
    const QStringList faults = Mp3valFaults(Mp3(job));
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  }
  QString AlbumGain(int job) const { return Text(Mp3(job), "REPLAYGAIN_ALBUM_GAIN"); }

  QList<JobRecord> jobs_;
  // Must stay declared before run_, which is constructed from it. Members are destroyed in reverse
  // order, so the display also outlives the run.
  NullDisplay display_;
  EncodeRun run_{display_};
};

TEST_F(ReplayGainRun, ThreeTracksOfOneFolderGetOneAlbumGainAndTheirOwnTrackGains) {
  AddJob(Tone("cd/loud.wav", 0.9));
  AddJob(Tone("cd/middle.wav", 0.3));
  AddJob(Tone("cd/quiet.wav", 0.05));
  // With two jobs at once the tracks can end in another order than they were queued, and the
  // album's values must not depend on it.
  RunToEnd(true, 2);
  QStringList trackGains;
  for (int job = 0; job < 3; ++job) {
    ExpectTrackValues(job);
    trackGains << Text(Mp3(job), "REPLAYGAIN_TRACK_GAIN");
  }
  EXPECT_NE(trackGains[0], trackGains[1]);
  EXPECT_NE(trackGains[1], trackGains[2]);
  // The text before the first space is the number, so a gain such as "-3.10 dB" is compared as
  // -3.10 and not letter by letter.
  EXPECT_LT(trackGains[0].section(' ', 0, 0).toDouble(), trackGains[2].section(' ', 0, 0).toDouble())
      << "the loud track is turned down more";
  ASSERT_TRUE(AlbumGain(0).endsWith(" dB"));
  EXPECT_EQ(AlbumGain(1), AlbumGain(0));
  EXPECT_EQ(AlbumGain(2), AlbumGain(0));
  // The album's peak is the loudest track's.
  for (int job = 0; job < 3; ++job)
    EXPECT_EQ(Text(Mp3(job), "REPLAYGAIN_ALBUM_PEAK"), Text(Mp3(0), "REPLAYGAIN_TRACK_PEAK"));
}

TEST_F(ReplayGainRun, TwoFoldersOfOneRunAreTwoAlbums) {
  // The jobs alternate between the folders, so neighbouring rows are not one album: jobs 0 and 2
  // belong to the first folder, 1 and 3 to the second. The first folder is much louder, which
  // makes the two album gains differ.
  AddJob(Tone("one/a.wav", 0.9));
  AddJob(Tone("two/a.wav", 0.05));
  AddJob(Tone("one/b.wav", 0.6));
  AddJob(Tone("two/b.wav", 0.1));
  RunToEnd();
  for (int job = 0; job < 4; ++job) ExpectTrackValues(job);
  EXPECT_FALSE(AlbumGain(0).isEmpty());
  EXPECT_EQ(AlbumGain(2), AlbumGain(0));
  EXPECT_EQ(AlbumGain(3), AlbumGain(1));
  EXPECT_NE(AlbumGain(0), AlbumGain(1));
}

// A folder is one album by whichever name it is reached, its own or a link's.
TEST_F(ReplayGainRun, AFolderReachedThroughALinkIsTheSameAlbum) {
  AddJob(Tone("cd/loud.wav", 0.9));
  ASSERT_TRUE(QFile::link("cd", Path("linked")));
  AddJob(Tone("linked/quiet.wav", 0.05));
  RunToEnd();
  for (int job = 0; job < 2; ++job) ExpectTrackValues(job);
  ASSERT_TRUE(AlbumGain(0).endsWith(" dB"));
  EXPECT_EQ(AlbumGain(1), AlbumGain(0));
}

TEST_F(ReplayGainRun, AFailingJobLeavesItsAlbumAndTheOthersStillGetTheAlbumGain) {
  AddJob(Tone("cd/a.wav", 0.9));
  const QString low = Path("cd/low.wav");  // LAME takes no input below 1 kHz
  // Written directly because Tone fixes the rate at 44100 Hz and the channels at two.
  WriteSoundFile(low, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 500, 1, 1.0);
  AddJob(low);
  // AddJob has just put 44100 into the record, which has to agree with the file's 500 Hz.
  jobs_.back().SampleRate = 500;
  AddJob(Tone("cd/b.wav", 0.1));
  RunToEnd();
  EXPECT_EQ(Status(1).end, JobStatus::Failed);
  EXPECT_FALSE(QFileInfo::exists(Mp3(1)));
  ExpectTrackValues(0);
  ExpectTrackValues(2);
  EXPECT_FALSE(AlbumGain(0).isEmpty());
  EXPECT_EQ(AlbumGain(2), AlbumGain(0));
}

TEST_F(ReplayGainRun, ARunStoppedMidAlbumWritesTheAlbumOfTheJobsThatCompleted) {
  AddJob(Tone("cd/a.wav", 0.9));
  AddJob(Tone("cd/b.wav", 0.1));
  AddJob(Tone("cd/c.wav", 0.5, 20.0));  // stopped in the middle
  AddJob(Tone("cd/d.wav", 0.5));        // never started
  display_.onProgress = [&](const RunProgress& progress) {
    if (progress.RowIndex == 2 && progress.BytesDone > 0 && progress.BytesDone < progress.BytesTotal) run_.Stop();
  };
  RunToEnd();
  EXPECT_EQ(Status(2).end, JobStatus::Stopped);
  EXPECT_EQ(Status(3).end, JobStatus::Waiting);
  EXPECT_FALSE(QFileInfo::exists(Mp3(2)));
  EXPECT_FALSE(QFileInfo::exists(Mp3(3)));
  ExpectTrackValues(0);
  ExpectTrackValues(1);
  EXPECT_FALSE(AlbumGain(0).isEmpty());
  EXPECT_EQ(AlbumGain(1), AlbumGain(0));
}

TEST_F(ReplayGainRun, AnAlbumUpdateThatFailsIsReportedAndTheJobStaysCompleted) {
  AddJob(Tone("cd/a.wav", 0.9));
  AddJob(Tone("cd/b.wav", 0.1));
  // The first MP3 goes before the album is written; the second still gets it.
  display_.onProgress = [&](const RunProgress& progress) {
    if (progress.RowIndex == 0 && Status(0).end == JobStatus::Completed) QFile::remove(Mp3(0));
  };
  RunToEnd();
  EXPECT_EQ(Status(0).end, JobStatus::Completed);
  EXPECT_EQ(Status(1).end, JobStatus::Completed);
  EXPECT_FALSE(AlbumGain(1).isEmpty());
  EXPECT_TRUE(Log().contains(Mp3(0))) << Log().toStdString();
}

// The album waits for its folder beside the main thread; the run's end waits for the album, and
// comes after the album's failure is reported.
TEST_F(ReplayGainRun, TheRunEndsOnceItsAlbumIsWrittenAndItsFailuresReported) {
  AddJob(Tone("cd/a.wav", 0.9));
  AddJob(Tone("cd/b.wav", 0.1));
  display_.onProgress = [&](const RunProgress& progress) {
    if (progress.RowIndex == 0 && Status(0).end == JobStatus::Completed) QFile::remove(Mp3(0));
  };
  bool reportedBeforeTheEnd = false;
  display_.onRunEnd = [&] { reportedBeforeTheEnd = Log().contains(Mp3(0)); };
  bool ended = false;
  QObject::connect(&run_, &EncodeRun::Ended, [&] { ended = true; });
  FolderLockHolder folder(Path("cd"));
  ASSERT_TRUE(folder.locked());
  RunOptions options;
  options.ReplayGain = true;
  run_.Start(jobs_, options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !display_.shown.empty() || folder.released(); }, 120000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return folder.SomeoneWaits() || folder.released(); }, 120000));
  EXPECT_FALSE(folder.released()) << "the main thread waited for the folder";
  EXPECT_EQ(display_.shown, std::vector<std::string>{"albums being written"});
  EXPECT_FALSE(ended);
  EXPECT_TRUE(run_.GoingOn());
  EXPECT_TRUE(AlbumGain(1).isEmpty());

  folder.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
  EXPECT_FALSE(run_.GoingOn());
  EXPECT_EQ(display_.shown, (std::vector<std::string>{"albums being written", "run end"}));
  EXPECT_TRUE(reportedBeforeTheEnd) << Log().toStdString();
  EXPECT_FALSE(AlbumGain(1).isEmpty());
}

// Stopping and waiting, as a closing window does, leaves the albums to the next run: the one
// waiting for its folder writes nothing once it has the folder, the one after it never begins, and
// every MP3 stays whole with its track values.
TEST_F(ReplayGainRun, StopAndWaitDropsTheAlbumsNotWrittenYet) {
  AddJob(Tone("one/a.wav", 0.9));
  AddJob(Tone("two/a.wav", 0.1));
  bool ended = false;
  QObject::connect(&run_, &EncodeRun::Ended, [&] { ended = true; });
  FolderLockHolder folder(Path("one"));
  ASSERT_TRUE(folder.locked());
  RunOptions options;
  options.ReplayGain = true;
  options.JobsAtOnce = 1;
  run_.Start(jobs_, options);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !display_.shown.empty() || folder.released(); }, 120000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return folder.SomeoneWaits() || folder.released(); }, 120000));
  ASSERT_FALSE(folder.released());
  // The folder is let go only once the stop has been asked for, by the wait's own event loop.
  QTimer::singleShot(0, &run_, [&] { folder.Release(); });
  run_.StopAndWait();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(run_.GoingOn());
  EXPECT_EQ(display_.shown, (std::vector<std::string>{"albums being written", "run end"}));
  for (int job = 0; job < 2; ++job) {
    ExpectTrackValues(job);
    EXPECT_TRUE(AlbumGain(job).isEmpty()) << job;
  }
}

TEST_F(ReplayGainRun, WithReplayGainOffTheMp3sHaveNoGainAndAreTheSameAsBefore) {
  AddJob(Tone("cd/a.wav", 0.9));
  RunToEnd(false);
  // Read before the next run, which writes to the same destination.
  const QByteArray off = Bytes(Mp3(0));
  EXPECT_TRUE(UserTexts(Mp3(0)).empty());
  RunToEnd(true);
  const QByteArray on = Bytes(Mp3(0));
  ASSERT_FALSE(off.isEmpty());
  EXPECT_NE(on, off);
  // The tag with the gain values stands in front of the audio and shifts it, so the files are
  // compared from their ends: the last 4096 bytes of the one without gain must also end the other.
  EXPECT_TRUE(on.endsWith(off.mid(off.size() - 4096))) << "the audio is the same with or without gain";
}

TEST_F(ReplayGainRun, WithoutTheSourcesTagsTheMp3StillGetsATagForItsValues) {
  AddJob(Tone("cd/a.wav", 0.9));
  AddJob(Tone("cd/b.wav", 0.2));
  RunToEnd(true, 1, false);
  for (int job = 0; job < 2; ++job) ExpectTrackValues(job);
  EXPECT_FALSE(AlbumGain(0).isEmpty());
  EXPECT_EQ(AlbumGain(1), AlbumGain(0));
}

}  // namespace
}  // namespace velmo::test
