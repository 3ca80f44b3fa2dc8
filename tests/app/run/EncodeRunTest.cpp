// A run over a job list without a window: the run start's preparation, job taking in row order, the
// rows' cells, the byte counts, and the thread's checks, with real sources and real MP3 files.
#include "tests/support/TestSupport.h"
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

class RunWithoutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    registry_.createSettingsKey(dir_.path());
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Wav(const QString& name, int rate, int channels, double seconds) {
    WriteWav(Path(name), rate, channels, seconds);
    return Path(name);
  }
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
  // Starts the run and waits for its end; the outcome that Ended carried.
  bool RunToEnd() {
    bool ended = false, everyJobCompleted = false;
    QObject::connect(&run_, &EncodeRun::Ended, [&](bool all) {
      ended = true;
      everyJobCompleted = all;
    });
    run_.Start(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
    EXPECT_FALSE(run_.GoingOn());
    return everyJobCompleted;
  }
  QString Log() const {
    QFile log(Path("velmo.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  QTemporaryDir dir_;
  ScopedRegistry registry_;
  RecordingPrompts prompts_;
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

}  // namespace
}  // namespace velmo::test
