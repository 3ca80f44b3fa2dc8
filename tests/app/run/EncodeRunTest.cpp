// A run over a job list without a window: the run start's preparation, job taking in row order, the
// rows' cells, the byte counts, and the thread's checks, with real sources and real MP3 files.
#include "tests/support/FolderFixture.h"
#include "velmo/app/EncodeRun.h"
#include "velmo/engine/SoundFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

class RecordingDisplay final : public RunDisplay {
 public:
  QStringList calls;
  void ShowRunStart(bool manyFiles) override { calls << QStringLiteral("start %1").arg(manyFiles); }
  void ShowProgress(const TMP3EncodeThread& thread) override {
    calls << QStringLiteral("progress %1").arg(thread.RowIndex);
  }
  void ShowRunEnd() override { calls << "end"; }
};

class RunWithoutWindow : public FolderTest {
 protected:
  // A row as the job list adds one: name, folder, destination, "0%" and the rate.
  int AddRow(const QString& source, const QString& dest, int rate) {
    const QFileInfo info(source);
    const int row = jobs_.AppendRow();
    jobs_.SetCell(row, NameColumn, info.fileName());
    jobs_.SetCell(row, PathColumn, info.absolutePath() + u'/');
    jobs_.SetCell(row, ResultPathColumn, dest);
    jobs_.SetCell(row, ProgressColumn, "0%");
    jobs_.SetCell(row, BpsColumn, QString::number(rate));
    return row;
  }
  int AddRow(const QString& source, int rate) {
    return AddRow(source, source.left(source.lastIndexOf(u'.')) + ".mp3", rate);
  }
  // Starts the run with that many jobs at once and waits for its end; the outcome Ended carried.
  bool RunToEnd(int jobsAtOnce = 1) {
    bool ended = false, everyJobCompleted = false;
    QObject::connect(&run_, &EncodeRun::Ended, [&](bool all) {
      ended = true;
      everyJobCompleted = all;
    });
    run_.Start(false, jobsAtOnce);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
    EXPECT_FALSE(run_.GoingOn());
    return everyJobCompleted;
  }

  EncoderSettings template_ = DefaultSettings;
  JobListModel jobs_{template_};
  RecordingDisplay display_;
  bool deleteSource_ = false;
  EncodeRun run_{jobs_, display_, deleteSource_};
};

TEST_F(RunWithoutWindow, JobsAreTakenInRowOrderAndEachRowEndsWithItsOwnTotal) {
  const QString a = Wav("a.wav", 44100, 2, 1.5);
  const QString b = Wav("b.wav", 22050, 1, 0.5);
  const QString c = Wav("c.wav", 32000, 2, 1.0);
  for (const QString& source : {a, b, c}) AddRow(source, QFileInfo(source).fileName() == "b.wav" ? 22050 : 44100);
  jobs_.SetCell(2, BpsColumn, "32000");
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
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(jobs_.Cell(row, ProgressColumn), "100.00%");
    const uint64_t bytes = SoundFile(jobs_.SourcePath(row)).pcmBytes();
    EXPECT_EQ(jobs_.Cell(row, BytesColumn), QStringLiteral("%1/%1").arg(bytes));
    EXPECT_GT(QFileInfo(jobs_.Cell(row, ResultPathColumn)).size(), 0);
  }
  EXPECT_EQ(jobs_.Settings(2).dwSampleRate, 32000u) << "the run start copies the Bps cell";
  EXPECT_EQ(run_.TotalBytes, SoundFile(a).pcmBytes() + SoundFile(b).pcmBytes() + SoundFile(c).pcmBytes());
  EXPECT_EQ(run_.OverallPosition, run_.TotalBytes);
}

TEST_F(RunWithoutWindow, MissingSourcesAreDroppedAtTheStartAndSkippedWhenTheyGoDuringTheRun) {
  const QString first = Wav("first.wav", 44100, 2, 3.0);
  const QString gone = Wav("gone.wav", 44100, 2, 1.0);
  const QString later = Wav("later.wav", 44100, 2, 1.0);
  AddRow(first, 44100);
  AddRow(Path("never.wav"), 44100);
  AddRow(gone, 44100);
  AddRow(later, 44100);
  // The second job's source goes while the first is encoded.
  QObject::connect(&jobs_, &QAbstractItemModel::dataChanged, [&] {
    if (run_.NextRowIndex == 1) QFile::remove(gone);
  });
  EXPECT_FALSE(RunToEnd()) << "a job that was skipped is not a completed one";

  EXPECT_EQ(jobs_.rowCount(), 3) << "the row of a source missing at the start is dropped";
  EXPECT_TRUE(QFileInfo::exists(Path("first.mp3")));
  EXPECT_FALSE(QFileInfo::exists(Path("gone.mp3")));
  EXPECT_TRUE(QFileInfo::exists(Path("later.mp3")));
  EXPECT_EQ(jobs_.Cell(1, ProgressColumn), "0%");
}

TEST_F(RunWithoutWindow, ASourceThatIsItsOwnDestinationIsReportedAndLeftAlone) {
  const QString wav = Wav("self.wav", 44100, 2, 1.0);
  QFile file(wav);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  deleteSource_ = true;
  AddRow(wav, wav, 44100);
  EXPECT_FALSE(RunToEnd());

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_TRUE(Log().endsWith("Destination is the source file itself, job skipped: " + wav + "\r\n"))
      << Log().toStdString();
}

TEST_F(RunWithoutWindow, AnEncoderThatCannotStartLeavesNoEmptyMp3AndTheNextJobRuns) {
  const QString low = Wav("low.wav", 500, 1, 1.0);  // LAME takes no input below 1 kHz
  const QString good = Wav("good.wav", 44100, 2, 1.0);
  AddRow(low, 500);
  AddRow(good, 44100);
  EXPECT_FALSE(RunToEnd());

  EXPECT_FALSE(QFileInfo::exists(Path("low.mp3")));
  EXPECT_TRUE(QFileInfo::exists(low));
  EXPECT_NEAR(ProbeDuration(Path("good.mp3")), 1.0, 0.1);
  EXPECT_TRUE(Log().contains(low + ": Unsupported sample rate: 500 Hz")) << Log().toStdString();
}

TEST_F(RunWithoutWindow, TheOverallPositionIsCountedIn64BitsAndStaysWithinTheTotal) {
  const QString wav = Wav("a.wav", 44100, 2, 0.2);
  AddRow(wav, 44100);
  TMP3EncodeThread thread(run_, run_, true);
  run_.RunRows = {QPersistentModelIndex(jobs_.index(0, 0))};
  const uint64_t gib = uint64_t(1) << 30;
  run_.TotalBytes = 6 * gib;

  const auto report = [&](uint64_t done, uint64_t total) {
    thread.BytesDone = done;
    thread.BytesTotal = total;
    run_.ShowProgress(thread);
  };
  report(5 * gib, 6 * gib);
  EXPECT_EQ(run_.OverallPosition, 5 * gib);
  EXPECT_EQ(jobs_.Cell(0, BytesColumn), QStringLiteral("%1/%2").arg(5 * gib).arg(6 * gib));
  report(6 * gib, 6 * gib);  // the end of the job
  EXPECT_EQ(run_.OverallPosition, 6 * gib);
  EXPECT_EQ(thread.LastBytesDone, 0u);
  report(7 * gib, 6 * gib);  // more than promised never moves past the total
  EXPECT_EQ(run_.OverallPosition, 6 * gib);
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
    const int row = AddRow(Wav(source.name, source.rate, source.channels, source.seconds), source.rate);
    if (source.vbr) {
      jobs_.Settings(row).bEnableVBR = jobs_.Settings(row).bWriteVBRHeader = kRecordTrue;
      jobs_.Settings(row).nVBRQuality = 4;
    }
  }
  // The same rows encoded one job at a time, into a folder of their own, are the reference.
  QTemporaryDir referenceDir;
  ASSERT_TRUE(referenceDir.isValid());
  JobListModel reference{template_};
  RecordingDisplay referenceDisplay;
  EncodeRun referenceRun{reference, referenceDisplay, deleteSource_};
  for (int row = 0; row < jobs_.rowCount(); ++row) {
    const int copy = reference.AppendRow();
    for (int column = 0; column < JobColumnCount; ++column) reference.SetCell(copy, column, jobs_.Cell(row, column));
    reference.SetCell(copy, ResultPathColumn, referenceDir.filePath(jobs_.Cell(row, NameColumn) + ".mp3"));
    reference.Settings(copy) = jobs_.Settings(row);
  }
  bool referenceEnded = false;
  QObject::connect(&referenceRun, &EncodeRun::Ended, [&](bool) { referenceEnded = true; });
  referenceRun.Start(false, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return referenceEnded; }, 120000));

  EXPECT_TRUE(RunToEnd(GetParam()));
  EXPECT_EQ(display_.calls.count("start 1"), 1);
  EXPECT_EQ(display_.calls.count("end"), 1);
  EXPECT_EQ(display_.calls.back(), "end");
  for (int row = 0; row < jobs_.rowCount(); ++row) {
    SCOPED_TRACE(jobs_.Cell(row, NameColumn).toStdString());
    EXPECT_EQ(jobs_.Cell(row, ProgressColumn), "100.00%");
    const QByteArray mp3 = Bytes(jobs_.Cell(row, ResultPathColumn));
    EXPECT_FALSE(mp3.isEmpty());
    EXPECT_TRUE(mp3 == Bytes(reference.Cell(row, ResultPathColumn))) << "differs from the one-job run";
  }
  EXPECT_EQ(run_.OverallPosition, run_.TotalBytes);
}

INSTANTIATE_TEST_SUITE_P(Workers, JobsAtOnce, ::testing::Values(1, 2, 4));

TEST_F(RunWithoutWindow, AStopDuringARunOfFourJobsEndsEveryThreadAndLeavesLaterRowsUntouched) {
  for (int i = 0; i < 8; ++i) AddRow(Wav(QStringLiteral("s%1.wav").arg(i), 44100, 2, 20.0), 44100);
  QObject::connect(&jobs_, &QAbstractItemModel::dataChanged, [&](const QModelIndex& index) {
    if (index.column() == BytesColumn && !jobs_.Cell(index.row(), BytesColumn).isEmpty()) run_.Stop();
  });
  EXPECT_FALSE(RunToEnd(4));
  for (const QPointer<TMP3EncodeThread>& thread : std::as_const(run_.Threads)) EXPECT_TRUE(thread.isNull());
  for (int row = 4; row < 8; ++row) {
    EXPECT_EQ(jobs_.Cell(row, ProgressColumn), "0%") << row;
    EXPECT_FALSE(QFileInfo::exists(jobs_.Cell(row, ResultPathColumn))) << row;
  }
}

TEST_F(RunWithoutWindow, FailuresOfTwoThreadsAtOnceArePromptedOneAfterTheOther) {
  // Two sources no encoder takes, run side by side: each thread reports, never both at once.
  AddRow(Wav("low1.wav", 500, 1, 1.0), 500);
  AddRow(Wav("low2.wav", 600, 1, 1.0), 600);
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

}  // namespace
}  // namespace velmo::test
