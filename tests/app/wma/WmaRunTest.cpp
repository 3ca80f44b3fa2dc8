// WMA rows in the real window: their sample rate, runs that mix them with sound files, and the VBR
// header of their MP3 files. Each run decodes through a temporary file in a private folder.
#include "tests/app/wma/WmaWindowTest.h"

#include "tests/support/Mp3Inspect.h"
#include "velmo/wma/wmaexmain.h"

#include <QFileInfo>
#include <algorithm>

namespace velmo::test {
namespace {

using WmaRun = WmaWindowTest;

// The Progress cell of a row as the displays set it, from the run start's "0%" on.
std::vector<double> ProgressLine(const CellRecorder& recorder, const QString& name) {
  std::vector<double> line;
  for (const QString& text : recorder.texts(name, ProgressColumn)) line.push_back(ProgressPercent(text));
  return line;
}

void ExpectRisingLine(const std::vector<double>& line) {
  ASSERT_FALSE(line.empty());
  for (size_t i = 0; i < line.size(); ++i) {
    EXPECT_GE(line[i], 0) << "display " << i;
    if (i > 0) {
      EXPECT_GE(line[i], line[i - 1]) << "display " << i;
    }
  }
}

TEST_F(WmaRun, WmaRowsShowTheSampleRateOfTheirFile) {
  const QString stereo = CopyWma("stereo.wma", 44100, 2, 0.5);
  const QString mono = CopyWma("mono.wma", 22050, 1, 0.5);
  const QString upper = CopyWma("LOUD.WMA", 32000, 2, 0.5);
  const QString wav = MakeWav("tone.wav", 8000, 1, 0.5);
  const auto window = MakeWindow();
  ASSERT_TRUE(WindowProbe(*window).WmaSupported);
  AddFilesThroughDialog(*window, {stereo, mono, upper, wav});
  const struct {
    const char* name;
    const char* bps;
  } expected[] = {{"stereo.wma", "44100"}, {"mono.wma", "22050"}, {"LOUD.WMA", "32000"}, {"tone.wav", "8000"}};
  for (const auto& row : expected) {
    SCOPED_TRACE(row.name);
    const int at = RowOf(*window, row.name);
    ASSERT_GE(at, 0);
    EXPECT_EQ(window->JobList().Cell(at, BpsColumn), row.bps);
    EXPECT_EQ(window->JobList().Cell(at, ProgressColumn), "0%");
  }
  EXPECT_EQ(prompts_.calls().size(), 1u);  // the open dialog only
}

TEST_F(WmaRun, AMixedRunGivesEveryMp3ItsSourcesDurationAndEachWmaRowOneProgressLine) {
  const QString longWma = CopyWma("long.wma", 44100, 2, 120);
  const QString monoWma = CopyWma("mono.wma", 22050, 1, 8);
  const QString wav = MakeWav("tone.wav", 44100, 2, 5);
  const auto window = MakeWindow();
  AddFilesThroughDialog(*window, {longWma, monoWma, wav});

  CellRecorder recorder(window->JobList());
  bool decodedThroughTheFolder = false;
  std::vector<uint64_t> overall;
  recorder.onChange = [&](const CellRecorder::Change& change) {
    if (change.column != ProgressColumn) return;
    overall.push_back(WindowProbe(*window).Run->OverallPosition());
    if (change.name == "long.wma" && !decodedThroughTheFolder)
      decodedThroughTheFolder = !OpenTemporaryFiles().isEmpty();
  };
  bool everyJobCompleted = false;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window, 240000));
  EXPECT_TRUE(everyJobCompleted);
  // The temporary file lived in the watched folder, so its emptiness afterwards says something.
  EXPECT_TRUE(decodedThroughTheFolder);

  const struct {
    QString source;
    int sampleRate;
  } jobs[] = {{longWma, 44100}, {monoWma, 22050}, {wav, 44100}};
  for (const auto& job : jobs) {
    const QString name = QFileInfo(job.source).fileName();
    SCOPED_TRACE(name.toStdString());
    EXPECT_NEAR(ProbeDuration(Mp3Of(job.source)), ProbeDuration(job.source), TwoFrames(job.sampleRate));
    const Mp3Scan scan = ScanMp3(Mp3Of(job.source));
    ASSERT_TRUE(scan.readable);
    ASSERT_FALSE(scan.frames.empty());
    EXPECT_EQ(scan.frames.front().sampleRate, job.sampleRate);  // the rate of the row's BPS cell
    const std::vector<double> line = ProgressLine(recorder, name);
    ExpectRisingLine(line);
    EXPECT_EQ(window->JobList().Cell(RowOf(*window, name), ProgressColumn), "100.00%");
  }

  // The two minutes show both phases on their one line: decoding up to about half, then encoding.
  const std::vector<double> line = ProgressLine(recorder, "long.wma");
  const auto shown = [&](double from, double to) {
    return std::any_of(line.begin(), line.end(), [&](double p) { return p > from && p < to; });
  };
  EXPECT_TRUE(shown(0, 45));
  EXPECT_TRUE(shown(55, 100));

  // The overall bar only rises too. The run start counts a WMA source by its estimate (whole
  // seconds), so the bar ends within a second of each WMA source's audio of its end.
  for (size_t i = 1; i < overall.size(); ++i) EXPECT_GE(overall[i], overall[i - 1]) << "display " << i;
  EXPECT_EQ(WindowProbe(*window).Run->TotalBytes(), GetWmaPcmSize(longWma) + GetWmaPcmSize(monoWma) + PcmBytes(wav));
  const uint64_t estimateSlack = 44100 * 2 * 2 + 22050 * 1 * 2;
  EXPECT_LE(WindowProbe(*window).Run->OverallPosition(), WindowProbe(*window).Run->TotalBytes());
  EXPECT_GE(WindowProbe(*window).Run->OverallPosition() + estimateSlack, WindowProbe(*window).Run->TotalBytes());
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
  EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

TEST_F(WmaRun, TheVbrHeaderOfAWmaJobCountsTheFramesOfItsMp3) {
  const struct {
    const char* name;
    int sampleRate;
    int channels;
  } sources[] = {{"stereo.wma", 44100, 2}, {"mono.wma", 22050, 1}};
  const auto window = MakeWindow();
  WindowProbe(*window).SettingsTemplate.bEnableVBR = kRecordTrue;
  WindowProbe(*window).SettingsTemplate.bWriteVBRHeader = kRecordTrue;
  WindowProbe(*window).SettingsTemplate.nVBRQuality = 4;
  for (const auto& source : sources) window->AddJobRow(CopyWma(source.name, source.sampleRate, source.channels, 6));
  ASSERT_TRUE(EncodeAndWait(*window));

  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const QString wma = FilePath(source.name);
    const Mp3Scan scan = ScanMp3(Mp3Of(wma));
    ASSERT_TRUE(scan.readable);
    ASSERT_TRUE(scan.tagFrames.has_value());
    EXPECT_EQ(scan.tagName, "Xing");
    EXPECT_EQ(*scan.tagFrames, uint32_t(scan.frames.size() - 1));  // the tag frame is not counted
    EXPECT_NEAR(ProbeDuration(Mp3Of(wma)), ProbeDuration(wma), TwoFrames(source.sampleRate));
  }
  EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

TEST_F(WmaRun, AMixedRunOfFourJobsAtOnceEncodesEveryWmaAndWavToItsDuration) {
  SetJobsAtOnce(4);
  const QString sources[] = {CopyWma("one.wma", 44100, 2, 6), MakeWav("a.wav", 44100, 2, 4.0),
                             CopyWma("two.wma", 22050, 1, 5), MakeWav("b.wav", 22050, 1, 3.0),
                             CopyWma("three.wma", 32000, 2, 4), MakeWav("c.wav", 48000, 2, 2.0)};
  const auto window = MakeWindow();
  for (const QString& source : sources) window->AddJobRow(source);
  bool everyJobCompleted = false;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window, 240000));
  EXPECT_TRUE(everyJobCompleted);
  for (const QString& source : sources) {
    SCOPED_TRACE(source.toStdString());
    const double seconds = ProbeDuration(source);
    EXPECT_NEAR(ProbeDuration(Mp3Of(source)), seconds, 0.2);
    EXPECT_EQ(window->JobList().Cell(RowOf(*window, QFileInfo(source).fileName()), ProgressColumn), "100.00%");
  }
  EXPECT_EQ(prompts_.count("askYesNo"), 0) << Log().toStdString();
  EXPECT_TRUE(TemporaryEntries().isEmpty());
}

}  // namespace
}  // namespace velmo::test
