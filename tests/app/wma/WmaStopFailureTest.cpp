// WMA jobs of the real window that do not end normally: a stop in either phase of the conversion,
// and encodes that fail. The fixture checks the temporary folder afterwards.
#include "tests/app/wma/WmaWindowTest.h"

#include "tests/support/Mp3Inspect.h"
#include "tests/support/TmpfsMount.h"

#include <QFile>
#include <QFileInfo>

namespace velmo::test {
namespace {

using WmaJobEnd = WmaWindowTest;

struct StopCase {
  const char* phase;
  double above, below;  // the stop is asked for at the first Progress cell in between
};
void PrintTo(const StopCase& stop, std::ostream* out) { *out << "a stop while " << stop.phase; }

class WmaStop : public WmaWindowTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(WmaStop, EndsTheRunAndLeavesTheLaterJobAndTheSourceAlone) {
  const StopCase& stop = GetParam();
  // Tagged: a stop while decoding leaves no file that holds only the tag.
  const QString wma = CopyWma("long.wma", 44100, 2, 120, {"-metadata", "title=Long tone"});
  const QString later = MakeWav("later.wav", 44100, 2, 1);
  const auto window = MakeWindow();
  WindowProbe(*window).SettingsTemplate.bEnableVBR = kRecordTrue;  // a stopped job still gets its tag
  WindowProbe(*window).SettingsTemplate.bWriteVBRHeader = kRecordTrue;
  WindowProbe(*window).SettingsTemplate.nVBRQuality = 4;
  window->AddJobRow(wma);
  window->AddJobRow(later);
  window->DeleteSourceAction->trigger();
  double stoppedAt = -1;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    const double percent = ProgressPercent(change.text);
    if (change.column != ProgressColumn || stoppedAt >= 0 || percent <= stop.above || percent >= stop.below) return;
    stoppedAt = percent;
    window->StopEncoding->trigger();
  };
  bool everyJobCompleted = true;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));
  ASSERT_GE(stoppedAt, 0);
  EXPECT_FALSE(everyJobCompleted);

  const QString mp3 = Mp3Of(wma);
  // Stopped while decoding or while encoding: no shorter MP3 is left as a finished one.
  EXPECT_FALSE(QFileInfo::exists(mp3)) << "size " << QFileInfo(mp3).size();
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "long.wma"), ProgressColumn), "Stopped");
  EXPECT_TRUE(QFileInfo::exists(wma));
  EXPECT_TRUE(QFileInfo::exists(later));
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(later)));
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "later.wav"), ProgressColumn), "0%");
  EXPECT_TRUE(window->EncodeAction->isEnabled());
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
  EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

// Decoding shows up to about half of the line; the first encode report comes a few seconds of
// audio past the half.
INSTANTIATE_TEST_SUITE_P(Phases, WmaStop,
                         ::testing::Values(StopCase{"Decoding", 0, 45}, StopCase{"Encoding", 51, 90}),
                         [](const auto& info) { return std::string(info.param.phase); });

// "Delete source" never deletes a WMA source, even one encoded to its end; the WAV beside it goes.
TEST_F(WmaJobEnd, DeleteSourceKeepsAWmaSource) {
  const QString wma = CopyWma("kept.wma", 44100, 2, 2);
  const QString wav = MakeWav("gone.wav", 44100, 2, 1);
  const auto window = MakeWindow();
  window->AddJobRow(wma);
  window->AddJobRow(wav);
  window->DeleteSourceAction->trigger();
  bool everyJobCompleted = false;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));

  EXPECT_TRUE(everyJobCompleted);
  EXPECT_TRUE(QFileInfo::exists(wma));
  EXPECT_NEAR(ProbeDuration(Mp3Of(wma)), 2.0, 0.1);
  EXPECT_FALSE(QFileInfo::exists(wav));
}

TEST_F(WmaJobEnd, AnEncoderThatRefusesTheSettingsIsReportedAndTheNextJobFollows) {
  const QString wma = CopyWma("refused.wma", 44100, 2, 3);
  const QString next = MakeWav("next.wav", 44100, 2, 1);
  const auto window = MakeWindow();
  window->JobList().Settings(window->AddJobRow(wma)).nMode = 5;  // no channel mode LAME knows
  window->AddJobRow(next);
  bool everyJobCompleted = true;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));

  EXPECT_FALSE(everyJobCompleted);
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(wma)));
  EXPECT_TRUE(Log().startsWith(wma + ": The MP3 encoder refused the settings")) << Log().toStdString();
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_NEAR(ProbeDuration(Mp3Of(next)), 1.0, TwoFrames(44100));
}

TEST_F(WmaJobEnd, AnMp3ThatCannotBeWrittenEndsTheRunWithAReport) {
  TmpfsMount disk("1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error().toStdString();
  const QString wma = disk.path("full.wma");
  ASSERT_TRUE(QFile::copy(CopyWma("full.wma", 44100, 2, 3), wma));
  const QString next = MakeWav("next.wav", 44100, 2, 1);
  // No room left for the MP3 beside its source.
  disk.fill(4096);
  const auto window = MakeWindow();
  window->AddJobRow(wma);
  window->AddJobRow(next);
  bool everyJobCompleted = true;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));

  EXPECT_FALSE(everyJobCompleted);
  const QString log = Log();
  EXPECT_TRUE(log.startsWith(wma + ":\r\n---Exception info---\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(QString::fromUtf8(" Msg:Erreur d'écriture\r\n"))) << log.toStdString();
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(next)));  // the run ended with the error
  EXPECT_TRUE(window->EncodeAction->isEnabled());
}

}  // namespace
}  // namespace velmo::test
