// A run of job records without any widget: the run start's preparation, job taking in order, each
// job's status, the byte counts, and the thread's checks, with real sources and real MP3 files.
#include "tests/run/RunProbe.h"
#include "tests/run/RunToEnd.h"
#include "tests/support/FolderFixture.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/SoundFile.h"
#include "velmo/run/EncodeRun.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <functional>

namespace velmo::test {
namespace {

class RecordingDisplay final : public RunDisplay {
 public:
  QStringList calls;
  void ShowRunStart(bool manyFiles) override { calls << QStringLiteral("start %1").arg(manyFiles); }
  void ShowProgress(const RunProgress& progress) override {
    calls << QStringLiteral("progress %1").arg(progress.RowIndex);
    if (onProgress) onProgress(progress);
  }
  void ShowRunEnd() override { calls << "end"; }
  std::function<void(const RunProgress&)> onProgress;
};

class RunWithoutWindow : public FolderTest {
 protected:
  // A job as a row gives one: source, destination, rate and the template's record.
  JobRecord& AddJob(const QString& source, const QString& dest, uint32_t rate) {
    JobRecord job;
    job.Source = source;
    job.Destination = dest;
    job.SampleRate = rate;
    job.Settings = DefaultSettings;
    job.Row = int(jobs_.size());
    jobs_ << job;
    return jobs_.back();
  }
  JobRecord& AddJob(const QString& source, uint32_t rate) {
    return AddJob(source, source.left(source.lastIndexOf(u'.')) + ".mp3", rate);
  }
  // Starts the run with that many jobs at once and waits for its end; the outcome Ended carried.
  bool RunToEnd(int jobsAtOnce = 1) { return RunToEnd(run_, jobs_, jobsAtOnce); }
  bool RunToEnd(EncodeRun& run, const QList<JobRecord>& jobs, int jobsAtOnce) {
    RunOptions options;
    options.JobsAtOnce = jobsAtOnce;
    options.DeleteSource = deleteSource_;
    return test::RunToEnd(run, jobs, options);
  }
  const JobStatus& Status(int job) const { return run_.Jobs().at(job).Status; }

  QList<JobRecord> jobs_;
  RecordingDisplay display_;
  bool deleteSource_ = false;
  EncodeRun run_{display_};
};

TEST_F(RunWithoutWindow, JobsAreTakenInRowOrderAndEachRowEndsWithItsOwnTotal) {
  const QString a = Wav("a.wav", 44100, 2, 1.5);
  const QString b = Wav("b.wav", 22050, 1, 0.5);
  const QString c = Wav("c.wav", 32000, 2, 1.0);
  AddJob(a, 44100);
  AddJob(b, 22050);
  AddJob(c, 32000);
  EXPECT_TRUE(RunToEnd());

  // One start and one end around the jobs; every report of job n comes before job n+1's.
  ASSERT_GE(display_.calls.size(), 5);
  EXPECT_EQ(display_.calls.front(), "start 1");
  EXPECT_EQ(display_.calls.back(), "end");
  int lastRow = 0;
  for (const QString& call : display_.calls.mid(1, display_.calls.size() - 2)) {
    const int row = call.section(' ', 1).toInt();
    EXPECT_GE(row, lastRow) << call.toStdString();
    lastRow = row;
  }
  EXPECT_EQ(lastRow, 2);
  for (int job = 0; job < 3; ++job) {
    EXPECT_EQ(Status(job).end, JobStatus::Completed);
    const uint64_t bytes = SoundFile(jobs_[job].Source).pcmBytes();
    EXPECT_EQ(Status(job).bytesDone, bytes);
    EXPECT_EQ(Status(job).bytesTotal, bytes);
    EXPECT_GT(QFileInfo(jobs_[job].Destination).size(), 0);
  }
  EXPECT_EQ(run_.Jobs()[2].Settings.dwSampleRate, 32000u) << "the run start sets the row's rate";
  EXPECT_EQ(run_.TotalBytes(), SoundFile(a).pcmBytes() + SoundFile(b).pcmBytes() + SoundFile(c).pcmBytes());
  EXPECT_EQ(run_.OverallPosition(), run_.TotalBytes());
}

TEST_F(RunWithoutWindow, ASourceMissingAtTheStartIsReportedAndOneGoneDuringTheRunIsSkipped) {
  const QString first = Wav("first.wav", 44100, 2, 3.0);
  const QString gone = Wav("gone.wav", 44100, 2, 1.0);
  const QString later = Wav("later.wav", 44100, 2, 1.0);
  AddJob(first, 44100);
  AddJob(Path("never.wav"), 44100);
  AddJob(gone, 44100);
  AddJob(later, 44100);
  // The third job's source goes while the first is encoded.
  display_.onProgress = [&](const RunProgress&) {
    if (run_.NextRowIndex() == 1) QFile::remove(gone);
  };
  EXPECT_FALSE(RunToEnd()) << "a job that was skipped is not a completed one";

  EXPECT_TRUE(QFileInfo::exists(Path("first.mp3")));
  EXPECT_FALSE(QFileInfo::exists(Path("gone.mp3")));
  EXPECT_TRUE(QFileInfo::exists(Path("later.mp3")));
  EXPECT_EQ(Status(1).end, JobStatus::Failed);
  EXPECT_TRUE(Log().contains(Path("never.wav"))) << Log().toStdString();
  EXPECT_EQ(Status(2).end, JobStatus::Failed) << "a job whose source went is never started";
  EXPECT_TRUE(Log().contains(gone + ": the file is gone")) << Log().toStdString();
}

TEST_F(RunWithoutWindow, ASourceThatIsItsOwnDestinationIsReportedAndLeftAlone) {
  const QString wav = Wav("self.wav", 44100, 2, 1.0);
  QFile file(wav);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  deleteSource_ = true;
  AddJob(wav, wav, 44100);
  EXPECT_FALSE(RunToEnd());

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_TRUE(Log().endsWith("Destination is the source file itself, job skipped: " + wav + "\r\n"))
      << Log().toStdString();
}

TEST_F(RunWithoutWindow, AnEncoderThatCannotStartLeavesNoEmptyMp3AndTheNextJobRuns) {
  const QString low = Wav("low.wav", 500, 1, 1.0);  // LAME takes no input below 1 kHz
  const QString good = Wav("good.wav", 44100, 2, 1.0);
  AddJob(low, 500);
  AddJob(good, 44100);
  EXPECT_FALSE(RunToEnd());

  EXPECT_FALSE(QFileInfo::exists(Path("low.mp3")));
  EXPECT_TRUE(QFileInfo::exists(low));
  EXPECT_NEAR(ProbeDuration(Path("good.mp3")), 1.0, 0.1);
  EXPECT_TRUE(Log().contains(low + ": Unsupported sample rate: 500 Hz")) << Log().toStdString();
}

TEST_F(RunWithoutWindow, TheOverallPositionIsCountedIn64BitsAndStaysWithinTheTotal) {
  const QString wav = Wav("a.wav", 44100, 2, 0.2);
  AddJob(wav, 44100);
  RunToEnd();
  RunProbe(run_).OverallPosition = 0;
  TMP3EncodeThread thread(run_, run_, true);
  ThreadProbe(thread).RowIndex = 0;
  const uint64_t gib = uint64_t(1) << 30;
  RunProbe(run_).TotalBytes = 6 * gib;

  const auto report = [&](uint64_t done, uint64_t total) {
    ThreadProbe(thread).BytesDone = done;
    ThreadProbe(thread).BytesTotal = total;
    run_.ShowProgress(thread);
  };
  report(5 * gib, 6 * gib);
  EXPECT_EQ(run_.OverallPosition(), 5 * gib);
  EXPECT_EQ(Status(0).bytesDone, 5 * gib);
  EXPECT_EQ(Status(0).bytesTotal, 6 * gib);
  report(6 * gib, 6 * gib);  // the end of the job
  EXPECT_EQ(run_.OverallPosition(), 6 * gib);
  EXPECT_EQ(thread.Report().LastBytesDone, 0u);
  report(7 * gib, 6 * gib);  // more than promised never moves past the total
  EXPECT_EQ(run_.OverallPosition(), 6 * gib);
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Several jobs at once: each thread takes the next row when it has finished its job, and each MP3
// is what a one-job run writes, byte for byte.
class JobsAtOnce : public RunWithoutWindow, public ::testing::WithParamInterface<int> {};

TEST_P(JobsAtOnce, EveryRowIsEncodedOnceToTheSameBytesAsByOneJobAtATime) {
  struct Source {
    const char* name;
    int rate, channels;
    double seconds;
    bool vbr;
  };
  const Source sources[] = {{"a.wav", 44100, 2, 2.0, false}, {"b.wav", 22050, 1, 0.7, true},
                            {"c.wav", 48000, 2, 1.3, true},  {"d.wav", 32000, 1, 0.4, false},
                            {"e.wav", 44100, 1, 1.1, false}};
  for (const Source& source : sources) {
    JobRecord& job = AddJob(Wav(source.name, source.rate, source.channels, source.seconds), source.rate);
    if (source.vbr) {
      job.Settings.bEnableVBR = job.Settings.bWriteVBRHeader = kRecordTrue;
      job.Settings.nVBRQuality = 4;
    }
  }
  // The same jobs encoded one at a time, into a folder of their own, are the reference.
  QTemporaryDir referenceDir;
  ASSERT_TRUE(referenceDir.isValid());
  QList<JobRecord> reference = jobs_;
  for (JobRecord& job : reference) job.Destination = referenceDir.filePath(QFileInfo(job.Source).fileName() + ".mp3");
  RecordingDisplay referenceDisplay;
  EncodeRun referenceRun{referenceDisplay};
  EXPECT_TRUE(RunToEnd(referenceRun, reference, 1));

  EXPECT_TRUE(RunToEnd(GetParam()));
  EXPECT_EQ(display_.calls.count("start 1"), 1);
  EXPECT_EQ(display_.calls.count("end"), 1);
  EXPECT_EQ(display_.calls.back(), "end");
  for (int job = 0; job < jobs_.size(); ++job) {
    SCOPED_TRACE(jobs_[job].Source.toStdString());
    EXPECT_EQ(Status(job).end, JobStatus::Completed);
    const QByteArray mp3 = Bytes(jobs_[job].Destination);
    EXPECT_FALSE(mp3.isEmpty());
    EXPECT_TRUE(mp3 == Bytes(reference[job].Destination)) << "differs from the one-job run";
  }
  EXPECT_EQ(run_.OverallPosition(), run_.TotalBytes());
}

INSTANTIATE_TEST_SUITE_P(Workers, JobsAtOnce, ::testing::Values(1, 2, 4));

// A display reads nothing of the run but what it is handed: each progress display gets the job's
// status and the run's counters as the run stands once it has taken the report in.
TEST_F(RunWithoutWindow, EveryProgressDisplayIsHandedTheRunAsItStandsAfterTheReport) {
  AddJob(Wav("a.wav", 44100, 2, 1.5), 44100);
  AddJob(Wav("b.wav", 22050, 1, 0.5), 22050);
  AddJob(Wav("c.wav", 32000, 2, 1.0), 32000);
  QSet<int> rowsShown;
  display_.onProgress = [&](const RunProgress& progress) {
    rowsShown.insert(progress.RowIndex);
    const JobStatus& status = Status(progress.RowIndex);
    EXPECT_EQ(progress.BytesDone, status.bytesDone);
    EXPECT_EQ(progress.BytesTotal, status.bytesTotal);
    EXPECT_EQ(progress.PieceIndex, -1);
    EXPECT_EQ(progress.TotalBytes, run_.TotalBytes());
    EXPECT_EQ(progress.OverallPosition, run_.OverallPosition());
    EXPECT_NE(progress.StartTick, UINT64_MAX) << "the speed counts from the first thread's start";
    EXPECT_NE(progress.Worker, nullptr);
  };
  EXPECT_TRUE(RunToEnd(2));
  EXPECT_EQ(rowsShown, (QSet<int>{0, 1, 2}));
}

TEST_F(RunWithoutWindow, AStopDuringARunOfFourJobsEndsEveryThreadAndLeavesLaterRowsUntouched) {
  for (int i = 0; i < 8; ++i) AddJob(Wav(QStringLiteral("s%1.wav").arg(i), 44100, 2, 20.0), 44100);
  display_.onProgress = [&](const RunProgress& progress) {
    if (progress.BytesTotal != 0) run_.Stop();
  };
  EXPECT_FALSE(RunToEnd(4));
  EXPECT_TRUE(run_.Threads().isEmpty()) << "the run frees its threads when it ends";
  for (int job = 4; job < 8; ++job) {
    EXPECT_EQ(Status(job).end, JobStatus::Waiting) << job;
    EXPECT_FALSE(QFileInfo::exists(jobs_[job].Destination)) << job;
  }
}

TEST_F(RunWithoutWindow, FailuresOfTwoThreadsAtOnceArePromptedOneAfterTheOther) {
  // Two sources no encoder takes, run side by side: each thread reports, never both at once.
  AddJob(Wav("low1.wav", 500, 1, 1.0), 500);
  AddJob(Wav("low2.wav", 600, 1, 1.0), 600);
  int showing = 0, most = 0;
  prompts_.onCall = [&](const RecordingPrompts::Call& call) {
    if (call.kind != "askYesNo") return;
    most = std::max(most, ++showing);
    QTest::qWait(300);  // a prompt on the screen: the main loop goes on meanwhile
    --showing;
  };
  EXPECT_FALSE(RunToEnd(2));
  EXPECT_EQ(prompts_.count("askYesNo"), 2);
  EXPECT_EQ(most, 1);
}


// One source listed twice is one MP3; two sources that meet at one destination get one each.
TEST_F(RunWithoutWindow, ASourceListedTwiceGivesOneMp3AndNeverFailsTheRun) {
  const QString a = Wav("a.wav", 44100, 2, 0.5);
  const QString flac = Path("a.flac");
  WriteSoundFile(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.5);
  AddJob(a, 44100);
  AddJob(a, 44100);
  AddJob(flac, Path("a.mp3"), 44100);
  EXPECT_TRUE(RunToEnd(2));
  EXPECT_EQ(Status(1).end, JobStatus::Skipped);
  EXPECT_EQ(run_.Jobs()[1].Destination, Path("a.mp3"));
  EXPECT_EQ(run_.Jobs()[2].Destination, Path("a (2).mp3"));
  EXPECT_EQ(QDir(Path("")).entryList({"*.mp3"}, QDir::Files), (QStringList{"a (2).mp3", "a.mp3"}));
  EXPECT_EQ(run_.Counts().encoded, 2);
  EXPECT_EQ(run_.Counts().skipped, 1);
  EXPECT_EQ(run_.Counts().failed, 0);
}

}  // namespace
}  // namespace velmo::test
