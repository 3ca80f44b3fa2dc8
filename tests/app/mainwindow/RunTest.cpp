// Whole runs through the real window: real sound files in, real MP3 files out, with the cells,
// bars, labels, caption and title as the run goes, stops, sorts, closes and fails.
#include "tests/app/mainwindow/WindowFixture.h"

#include "platform/registry/Registry.h"
#include "tests/support/Mp3Inspect.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Version.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <sndfile.h>
#include <vector>

namespace velmo::test {
namespace {

using EncodingRun = WindowTest;

// Cuts the path at its last dot, so "dir/c.aiff" becomes "dir/c.mp3", beside the source. Pass
// paths whose file name has an extension: without one, the cut falls on a dot in a folder name, or
// nothing is cut if there is no dot.
QString Mp3Of(const QString& source) { return source.left(source.lastIndexOf(u'.')) + ".mp3"; }

// The anchored pattern must cover the whole text. A plain search would also accept a cell such as
// "12.34% of 5", because the percentage is found somewhere inside it.
bool Matches(const QString& text, const char* pattern) {
  return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern))).match(text).hasMatch();
}

// One arg() call fills both %1 places, so 1000 gives "1000/1000": the done/total text expected of
// a job that counted its source to the end.
QString BytesText(uint64_t bytes) { return QStringLiteral("%1/%1").arg(bytes); }

// Replaces the whole content, so no tail of a longer old file is left behind. A failed open
// records a fatal failure but returns from this helper alone; the calling test goes on.
void Overwrite(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Duration from the header's counts: 352800 frames at 44100 per second give 8.0. The cast comes
// before the division, which would otherwise drop the fraction. A file libsndfile cannot open
// gives -1.
double SourceSeconds(const QString& path) {
  // libsndfile wants the format field zeroed before it opens a file for reading, hence the braces.
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (!file) return -1;
  sf_close(file);
  return double(info.frames) / info.samplerate;
}

// Samples the window from inside the run, then checks the MP3s, the samples and the idle state in
// that order. The sources differ in format, rate, channels and length, so a value taken from the
// wrong job does not match by chance.
TEST_F(EncodingRun, ThreeSourcesEncodeBesideThemWhileTheWindowFollowsTheRun) {
  const QString a = MakeWav("a.wav", 44100, 2, 8.0);
  const QString b = MakeWav("b.wav", 22050, 1, 8.0);
  const QString c = FilePath("c.aiff");
  WriteSoundFile(c, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 2, 7.0);
  const auto window = MakeWindow();
  AddFilesThroughDialog(*window, {a, b, c});

  // A copy of what the window shows at one progress change. The texts and flags must be copied
  // there and then, because the end of the run resets several of them before the checks below read
  // them.
  struct Seen {
    QString title, display, speed, estimated, elapsed;
    bool statusShown, statisticsShown, overallBarShown, addEnabled, encodeEnabled, stopEnabled, timerOn;
  };
  std::vector<Seen> seen;
  // Set before the wait, not after it: qWait runs a nested event loop in which further progress
  // changes can enter this callback again, and those must take a sample instead of waiting in
  // turn.
  bool waited = false;
  CellRecorder recorder(window->JobList());
  // Each progress change happens inside a display, so it sees what the displays before it showed.
  recorder.onChange = [&](const CellRecorder::Change& change) {
    if (change.column != ProgressColumn) return;
    if (!waited) {
      waited = true;
      QTest::qWait(650);  // the elapsed-time timer fires meanwhile
      return;
    }
    // The order of these values must follow the order of the fields in Seen. The flags are all
    // bool, so two of them swapped would still compile.
    seen.push_back({window->windowTitle(), ApplicationTitle(),
                    WindowProbe(*window).SpeedLabel->text(), WindowProbe(*window).EstimatedTimeLabel->text(),
                    WindowProbe(*window).ElapsedTimeLabel->text(), WindowProbe(*window).StatusPanel->isVisible(),
                    WindowProbe(*window).StatisticsPanel->isVisible(), WindowProbe(*window).ProgressBar->isVisible(),
                    window->AddFiles->isEnabled(), window->EncodeAction->isEnabled(),
                    window->StopEncoding->isEnabled(), WindowProbe(*window).Timer->isActive()});
  };

  ASSERT_TRUE(EncodeAndWait(*window));

  for (const QString& source : {a, b, c}) {
    const QString name = QFileInfo(source).fileName();
    SCOPED_TRACE(name.toStdString());
    EXPECT_NEAR(ProbeDuration(Mp3Of(source)), SourceSeconds(source), 0.1);
    const std::vector<QString> progress = recorder.texts(name, ProgressColumn);
    // Two texts are the least that the checks on front() and back() need, and it keeps both calls
    // from reading an empty vector.
    ASSERT_GE(progress.size(), 2u);  // at least one report, then the end
    for (const QString& text : progress) EXPECT_TRUE(Matches(text, R"(\d{1,3}\.\d\d%)")) << text.toStdString();
    // The first text must be a report from the middle of the job. If it were already 100.00%, the
    // row would have shown nothing but the end.
    EXPECT_NE(progress.front(), "100.00%");
    EXPECT_EQ(progress.back(), "100.00%");
    const int row = RowOf(*window, name);
    // The cell counts decoded PCM bytes of the source, not bytes of the MP3, and both halves must
    // be equal once the job is done.
    EXPECT_EQ(window->JobList().Cell(row, BytesColumn), BytesText(PcmBytes(source)));
  }

  // Without a sample the loop below would pass without checking anything.
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) {
    EXPECT_TRUE(Matches(s.title, R"(CV MP3 Encoder v.+ \d{1,3}\.\d\d% done)")) << s.title.toStdString();
    EXPECT_TRUE(Matches(s.display, R"(Velmo \d{1,3}\.\d\d% done)")) << s.display.toStdString();
    EXPECT_TRUE(Matches(s.speed, R"(Speed: \d+\.\d\dKb/s)")) << s.speed.toStdString();
    EXPECT_TRUE(Matches(s.estimated, R"(Estimated time: \d\d:\d\d:\d\d)")) << s.estimated.toStdString();
    // The pattern leaves one free digit, so samples must be taken within the first ten seconds of
    // the run: "00:00:09" passes, "00:00:10" does not.
    EXPECT_TRUE(Matches(s.elapsed, R"(Elapsed time: 00:00:0\d)")) << s.elapsed.toStdString();
    EXPECT_TRUE(s.statusShown);
    EXPECT_TRUE(s.statisticsShown);
    EXPECT_TRUE(s.overallBarShown);
    EXPECT_FALSE(s.addEnabled);
    EXPECT_FALSE(s.encodeEnabled);
    EXPECT_TRUE(s.stopEnabled);
    EXPECT_TRUE(s.timerOn);
  }

  // Back to idle: caption and title restored, statistics hidden, status labels keep their texts.
  EXPECT_EQ(window->windowTitle(), "CV MP3 Encoder v" + GetVersionText());
  EXPECT_EQ(ApplicationTitle(), "Velmo");
  EXPECT_TRUE(WindowProbe(*window).StatusBand->isVisible());
  EXPECT_TRUE(WindowProbe(*window).StatisticsBand->isVisible());
  EXPECT_TRUE(WindowProbe(*window).StatusPanel->isVisible());
  EXPECT_FALSE(WindowProbe(*window).StatisticsPanel->isVisible());
  EXPECT_TRUE(WindowProbe(*window).SpeedLabel->text().startsWith("Speed: "));
  EXPECT_TRUE(WindowProbe(*window).EstimatedTimeLabel->text().startsWith("Estimated time: "));
  EXPECT_TRUE(WindowProbe(*window).ElapsedTimeLabel->text().startsWith("Elapsed time: "));
  EXPECT_TRUE(window->EncodeAction->isEnabled());
  EXPECT_TRUE(window->AddFiles->isEnabled());
  EXPECT_FALSE(window->StopEncoding->isEnabled());
  EXPECT_FALSE(WindowProbe(*window).Timer->isActive());
  // The position must land exactly on the total, and the total on the sum of the three sources. A
  // job that under-reported its last block would leave a gap here even with its own row at
  // 100.00%.
  EXPECT_EQ(WindowProbe(*window).Run->OverallPosition(), WindowProbe(*window).Run->TotalBytes());
  EXPECT_EQ(WindowProbe(*window).Run->TotalBytes(), PcmBytes(a) + PcmBytes(b) + PcmBytes(c));
  EXPECT_EQ(WindowProbe(*window).ProgressBar->value(), WindowProbe(*window).ProgressBar->maximum());
  EXPECT_TRUE(Log().isEmpty());
}

// With one row the overall bar would repeat the current job's bar, so it and the splitter are
// expected to be hidden. The three flags are sampled while the job runs, since the panels change
// again when the run ends.
TEST_F(EncodingRun, ASingleJobShowsOnlyTheCurrentJobBar) {
  const QString a = MakeWav("a.wav", 44100, 2, 4.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  // Each flag starts as the opposite of what is expected, so the test fails if the callback never
  // takes a sample.
  bool overallShown = true, currentShown = false, splitterShown = true;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // An empty bytes cell is a row that has been reset, not a job's report, so it must not count
    // as a sample.
    if (change.column != BytesColumn || change.text.isEmpty()) return;
    overallShown = WindowProbe(*window).ProgressBar->isVisible();
    splitterShown = WindowProbe(*window).Splitter->isVisible();
    currentShown = WindowProbe(*window).CurrentProgressBar->isVisible();
  };
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_FALSE(overallShown);
  EXPECT_FALSE(splitterShown);
  EXPECT_TRUE(currentShown);
  EXPECT_GT(ProbeDuration(Mp3Of(a)), 3.9);
}

// Stops from within the first real report of a.wav, so the job is partly done and b.wav has not
// begun. Afterwards the two rows must differ: "Stopped" with its byte count on the first, the
// untouched "0%" and empty cell on the second.
TEST_F(EncodingRun, StopEndsTheRunWithoutAShortMp3AndLeavesLaterRowsAsTheRunStartSetThem) {
  const QString a = MakeWav("a.wav", 44100, 2, 10.0);
  const QString b = MakeWav("b.wav", 44100, 2, 10.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  window->AddJobRow(b);
  window->DeleteSourceAction->trigger();  // a stopped job keeps its source all the same
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // "0%" is the text of a row at the run's start. The first other text proves that encoding is
    // under way, which is what makes the missing MP3 below meaningful.
    if (change.column == ProgressColumn && change.text != "0%") window->StopEncoding->trigger();
  };
  ASSERT_TRUE(EncodeAndWait(*window));

  EXPECT_TRUE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(a))) << "a stopped job's shorter MP3 is not left as a finished one";
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "a.wav"), ProgressColumn), "Stopped");
  // The count depends on when the stop takes hold, so the test can only require that it is neither
  // empty nor "0/0".
  const QString stoppedBytes = window->JobList().Cell(RowOf(*window, "a.wav"), BytesColumn);
  EXPECT_NE(stoppedBytes, "0/0");
  EXPECT_FALSE(stoppedBytes.isEmpty()) << "the stopped job keeps the bytes it had done";
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(b)));
  const int rowB = RowOf(*window, "b.wav");
  EXPECT_EQ(window->JobList().Cell(rowB, ProgressColumn), "0%");
  EXPECT_EQ(window->JobList().Cell(rowB, BytesColumn), "");
  EXPECT_TRUE(window->EncodeAction->isEnabled());
  EXPECT_FALSE(window->StopEncoding->isEnabled());
  EXPECT_EQ(WindowProbe(*window).SpeedLabel->text(), "") << "no speed of a run that no longer goes on";
  EXPECT_EQ(WindowProbe(*window).EstimatedTimeLabel->text(), "");
}

// Makes the summary far longer than the window is wide and checks that the label gives way instead
// of stretching its parent.
TEST_F(EncodingRun, ALongRunSummaryDoesNotWidenTheWindow) {
  const auto window = MakeWindow();
  window->AddJobRow(MakeWav("a.wav", 44100, 2, 0.2));
  // The template is repeated twelve times, and arg() fills every occurrence of a placeholder, so
  // one encoded job gives a text that starts with "1 encoded" and goes on for hundreds of
  // characters.
  WindowProbe(*window).Texts.runSummary = QString("%1 encoded, %2 failed, %3 stopped ").repeated(12);
  const int width = window->width();
  ASSERT_TRUE(EncodeAndWait(*window));
  // Layout changes arrive as posted events. Measured before they are handled, the width would look
  // unchanged even if the label had asked for more room.
  QCoreApplication::processEvents();
  EXPECT_TRUE(WindowProbe(*window).RunSummaryLabel->text().startsWith("1 encoded"));
  EXPECT_EQ(window->width(), width);
  EXPECT_EQ(WindowProbe(*window).RunSummaryLabel->toolTip(), WindowProbe(*window).RunSummaryLabel->text());
}

// What the last run showed gives way when the next one starts: its summary and its rows' 100%.
TEST_F(EncodingRun, TheNextRunStartsWithoutTheLastOnesSummaryAndPercentages) {
  const auto window = MakeWindow();
  window->AddJobRow(MakeWav("a.wav", 44100, 2, 0.5));
  ASSERT_TRUE(EncodeAndWait(*window));
  QCoreApplication::processEvents();
  // These two assertions make sure there is something to clear. Without them the checks after the
  // second start could pass on a window that had shown nothing.
  ASSERT_FALSE(WindowProbe(*window).RunSummaryLabel->text().isEmpty());
  ASSERT_EQ(window->JobList().Cell(0, ProgressColumn), "100.00%");
  // The run's threads reach the window only through its event loop, so right after the start the
  // window shows the start alone.
  window->EncodeAction->trigger();
  EXPECT_EQ(WindowProbe(*window).RunSummaryLabel->text(), "");
  EXPECT_EQ(WindowProbe(*window).RunSummaryLabel->toolTip(), "");
  EXPECT_EQ(window->JobList().Cell(0, ProgressColumn), "0%");
  // The second run is still going at this point; it is left to finish before the window is
  // destroyed.
  ASSERT_TRUE(WaitForRunEnd(*window));
}

// Both jobs must finish for their sources to go. The stop test and the test of a source that is
// its own destination cover the cases in which the option must leave the source in place.
TEST_F(EncodingRun, DeleteSourceRemovesEachSourceEncodedToTheEnd) {
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const QString b = MakeWav("b.wav", 16000, 1, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  window->AddJobRow(b);
  window->DeleteSourceAction->trigger();
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(b));
  // Compared with the literal length because the source no longer exists: SourceSeconds would
  // return -1 for it.
  EXPECT_NEAR(ProbeDuration(Mp3Of(a)), 1.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Mp3Of(b)), 1.0, 0.1);
}

// Checks that the frame count in the VBR tag agrees with the frames actually found in the file.
// Players use that count to work out the duration, so a wrong one shows a wrong length.
TEST_F(EncodingRun, AVbrRunWritesTheTagWithTheFramesOfTheFile) {
  // The settings are stored before the window is made, so that the window starts with them.
  StoreValue("EnableVBR", "REG_DWORD", "1");
  StoreValue("VBRQuality", "REG_DWORD", "4");
  const QString a = MakeWav("a.wav", 44100, 2, 5.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  ASSERT_TRUE(EncodeAndWait(*window));
  const Mp3Scan scan = ScanMp3(Mp3Of(a));
  ASSERT_TRUE(scan.readable);
  // Must stay an ASSERT: the count is dereferenced below, and a file without a tag has none.
  ASSERT_TRUE(scan.tagFrames.has_value());
  EXPECT_EQ(scan.tagName, "Xing");
  EXPECT_EQ(*scan.tagFrames, uint32_t(scan.frames.size() - 1));  // the tag frame is not counted
  EXPECT_NEAR(ProbeDuration(Mp3Of(a)), 5.0, 0.1);
}

// A WAV whose RIFF INFO chunk gives it a title.
QString TitledWav(const QString& path, const char* title) {
  // For writing, rate, channels and format must be filled in beforehand, as libsndfile takes them
  // from here.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  // Returns a null string, which the caller has to check before it goes on.
  if (!file) return {};
  // Set before the samples, so libsndfile can put the text in the header ahead of the audio data.
  sf_set_string(file, SF_STR_TITLE, title);
  // One second of silence. The vector counts single samples, 2 * 44100 = 88200, while
  // sf_writef_short counts frames of two samples, so it is given 44100.
  const std::vector<short> samples(2 * 44100);
  sf_writef_short(file, samples.data(), 44100);
  sf_close(file);
  return path;
}

// Encodes the same row twice, with the option on and then off, and follows the setting out of the
// window into the registry and back into a new window.
TEST_F(EncodingRun, CopyTagsDecidesWhetherTheMp3HasAnId3TagAndIsStoredAtShutdown) {
  const QString a = TitledWav(FilePath("a.wav"), "First");
  ASSERT_FALSE(a.isEmpty());
  {
    // The inner scope destroys the window before the registry is read, because the setting is
    // written at shutdown and not at the click.
    const auto window = MakeWindow();
    ASSERT_TRUE(window->CopyTagsAction->isChecked());
    window->AddJobRow(a);
    ASSERT_TRUE(EncodeAndWait(*window));
    // audioStart is where the first MPEG frame begins. A tag in front pushes it above 0; without
    // one the audio starts at the first byte, as the second run expects.
    EXPECT_GT(ScanMp3(Mp3Of(a)).audioStart, 0);
    window->CopyTagsAction->trigger();  // off, as a click on the menu item does
    ASSERT_TRUE(EncodeAndWait(*window));
    EXPECT_EQ(ScanMp3(Mp3Of(a)).audioStart, 0);
  }
  const auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::ReadOnly);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->valueType("CopyTags"), registry::ValueType::Dword);
  EXPECT_EQ(key->readInteger("CopyTags"), 0u);
  // A new window must come up with the option off, which shows that the stored 0 is read again and
  // not just written.
  EXPECT_FALSE(MakeWindow()->CopyTagsAction->isChecked());
}

// Runs one row twice, before and after switching the item on. The first run shows that the tags
// are absent by default, so the second result is down to the item.
TEST_F(EncodingRun, TheReplayGainItemGivesEachMp3ItsTrackAndAlbumValues) {
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  ASSERT_TRUE(EncodeAndWait(*window));
  // Reads the file afresh at each call, because the second run writes the same path again.
  const auto contents = [&] {
    QFile file(Mp3Of(a));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  EXPECT_FALSE(contents().contains("REPLAYGAIN_"));
  window->ReplayGainAction->trigger();
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_TRUE(contents().contains("REPLAYGAIN_TRACK_GAIN"));
  EXPECT_TRUE(contents().contains("REPLAYGAIN_ALBUM_GAIN"));
}

// No action is triggered here: the run must already be going when MakeWindow returns.
TEST_F(EncodingRun, TheEnvironmentStartsARunWhenTheWindowIsFirstShown) {
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const QString b = MakeWav("b.wav", 22050, 1, 1.0);
  // Mixes both kinds of line break and ends with one. The expected result is exactly two rows, so
  // the carriage return must not stay in the first name and the final break must not add an empty
  // row.
  qputenv("VELMO_AUTOENCODE_FILES", QFile::encodeName(a + "\r\n" + b + "\n"));
  const auto window = MakeWindow();
  EXPECT_EQ(window->JobList().rowCount(), 2);
  EXPECT_EQ(window->JobList().Cell(0, NameColumn), "a.wav");
  EXPECT_EQ(window->JobList().Cell(1, NameColumn), "b.wav");
  EXPECT_TRUE(window->RunGoingOn());
  bool everyJobCompleted = false;
  // Connecting after the start still catches the end, since the run reaches the window through the
  // event loop, which first turns in WaitForRunEnd.
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(WaitForRunEnd(*window));
  EXPECT_TRUE(everyJobCompleted);
  EXPECT_NEAR(ProbeDuration(Mp3Of(a)), 1.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Mp3Of(b)), 1.0, 0.1);
}

TEST_F(EncodingRun, WithoutFilesInTheEnvironmentNoRowIsAddedAndNoRunStarts) {
  // Line breaks alone name no file, so splitting them must not produce rows or start a run over
  // nothing.
  for (const char* value : {"", "\n\r\n"}) {
    qputenv("VELMO_AUTOENCODE_FILES", value);
    const auto window = MakeWindow();
    EXPECT_EQ(window->JobList().rowCount(), 0);
    EXPECT_FALSE(window->RunGoingOn());
    EXPECT_FALSE(WindowProbe(*window).StatusBand->isVisible());
  }
}

// Covers the gap between the trigger and the first event from the thread. The window already
// counts as running although the status band is still hidden.
TEST_F(EncodingRun, EncodeIsOffFromTheMomentARunIsPrepared) {
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  window->EncodeAction->trigger();
  // The thread has not shown its run start yet, and still a second start is impossible.
  EXPECT_FALSE(WindowProbe(*window).StatusBand->isVisible());
  EXPECT_FALSE(window->EncodeAction->isEnabled());
  EXPECT_TRUE(window->RunGoingOn());
  // Kept for comparison: a second start would replace the thread or build the source list anew.
  const TMP3EncodeThread* first = WindowProbe(*window).Run->Threads().value(0);
  const QStringList sources = WindowProbe(*window).Run->SourceList();
  // Calls the handler directly, since triggering the disabled action would do nothing. The
  // unchanged thread and list show that the handler itself turns down a second start.
  WindowProbe(*window).EncodeActionExecute();
  EXPECT_EQ(WindowProbe(*window).Run->Threads().value(0), first);
  EXPECT_EQ(WindowProbe(*window).Run->SourceList(), sources);
  ASSERT_TRUE(WaitForRunEnd(*window));
  EXPECT_TRUE(window->EncodeAction->isEnabled());
}

// Adds the rows as c, b, a and sorts them by name in the middle of the run, so row numbers taken
// at the start no longer fit. Progress must follow the job and not the row index.
TEST_F(EncodingRun, SortingDuringARunKeepsEachJobsProgressOnItsOwnRow) {
  const QString c = MakeWav("c.wav", 44100, 2, 8.0);
  const QString b = MakeWav("b.wav", 22050, 2, 8.0);
  const QString a = MakeWav("a.wav", 32000, 1, 8.0);
  const auto window = MakeWindow();
  for (const QString& source : {c, b, a}) window->AddJobRow(source);
  bool sorted = false;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    if (sorted || change.column != ProgressColumn || change.text == "0%") return;
    // Set before the click, since changes shown while the click is handled could come back here,
    // and a second click would reverse the order.
    sorted = true;
    QHeaderView* header = window->ListView1->horizontalHeader();
    // Goes to the viewport, which is what receives a header's mouse events. Ten pixels in keeps
    // the click off the section's edge, where a header starts a resize instead of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(NameColumn) + 10, header->height() / 2));
  };
  ASSERT_TRUE(EncodeAndWait(*window));
  ASSERT_TRUE(sorted);
  EXPECT_EQ(window->JobList().Cell(0, NameColumn), "a.wav");
  for (const QString& source : {a, b, c}) {
    const QString name = QFileInfo(source).fileName();
    SCOPED_TRACE(name.toStdString());
    // The totals tell the jobs apart: in 8 s, c.wav has 705600 samples, b.wav 352800 and a.wav
    // 256000. A report written to another job's row would end in the wrong total.
    const QString total = QStringLiteral("/%1").arg(PcmBytes(source));
    for (const QString& bytes : recorder.texts(name, BytesColumn)) {
      if (!bytes.isEmpty()) {
        EXPECT_TRUE(bytes.endsWith(total)) << bytes.toStdString();
      }
    }
    EXPECT_EQ(window->JobList().Cell(RowOf(*window, name), ProgressColumn), "100.00%");
    EXPECT_NEAR(ProbeDuration(Mp3Of(source)), 8.0, 0.1);
  }
}

// Waits for a first real report, closes and destroys the window, then checks that the thread
// object is gone, the second job was not written and the settings were still saved.
TEST_F(EncodingRun, ClosingTheWindowDuringARunStopsTheThreadAndWaitsForIt) {
  const QString a = MakeWav("a.wav", 44100, 2, 10.0);
  const QString b = MakeWav("b.wav", 44100, 2, 10.0);
  auto window = MakeWindow();
  window->AddJobRow(a);
  window->AddJobRow(b);
  bool reported = false;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    if (change.column == ProgressColumn && change.text != "0%") reported = true;
  };
  window->EncodeAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reported; }, 60000));
  const QPointer<const TMP3EncodeThread> thread = WindowProbe(*window).Run->Threads().value(0);
  // Also guards the later check: a pointer that was null from the beginning would pass isNull()
  // without proving that the thread ended.
  ASSERT_TRUE(thread);
  recorder.onChange = nullptr;
  window->close();
  window.reset();
  EXPECT_TRUE(thread.isNull());
  EXPECT_TRUE(QFileInfo::exists(a));
  // The source lasts 10 s, so a full encode would measure about 10. Anything under 9.0 shows that
  // the job was cut off.
  EXPECT_LT(ProbeDuration(Mp3Of(a)), 9.0);
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(b)));
  const auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::ReadOnly);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->valueExists("MWidth"));  // the layout was saved on the way
}

// Replacing the extension of an MP3 source gives back the same path, so encoding would overwrite
// its own input. The job must be skipped with the file unchanged byte for byte, even with source
// deletion switched on.
TEST_F(EncodingRun, ASourceThatIsItsOwnDestinationIsReportedAndLeftAlone) {
  const QString wav = MakeWav("song.wav", 44100, 2, 1.0);
  const QString mp3 = FilePath("song.mp3");
  QByteArray out;
  ASSERT_EQ(RunProgram("lame", {"--quiet", wav, mp3}, &out), 0) << out.constData();
  QFile original(mp3);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  // Closed here because the same QFile is opened again after the run, and opening one that is
  // already open fails.
  original.close();

  const auto window = MakeWindow();
  window->DeleteSourceAction->trigger();
  const int row = window->AddJobRow(mp3);
  EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn), mp3);
  // Starts as true so that a run end that is not signalled fails the test, just like one that
  // reports success.
  bool everyJobCompleted = true;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));

  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  EXPECT_TRUE(Log().endsWith("Destination is the source file itself, job skipped: " + mp3 + "\r\n"))
      << Log().toStdString();
  EXPECT_FALSE(everyJobCompleted);
}

// The low-rate file can be read, so the failure comes from the encoder's start and not from
// opening the source. The job after it must still be encoded.
TEST_F(EncodingRun, AnEncoderThatCannotStartIsReportedWithItsReasonAndLeavesNoMp3) {
  const QString low = MakeWav("low.wav", 500, 1, 1.0);  // LAME takes no input below 1 kHz
  const QString good = MakeWav("good.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(low);
  window->AddJobRow(good);
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(low)));
  EXPECT_TRUE(QFileInfo::exists(low));
  EXPECT_NEAR(ProbeDuration(Mp3Of(good)), 1.0, 0.1);
  const QString log = Log();
  EXPECT_TRUE(log.startsWith(low + ": ")) << log.toStdString();
  // The path is followed by ": " and the line ends with "\r\n", four characters in all. A longer
  // log therefore holds at least one character of reason.
  EXPECT_GT(log.size(), low.size() + 4);
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
}

// Puts a job too short for an interim report after a long one. Its bytes cell must change just
// once, straight to its own full count, and must not show figures left over from the long job.
TEST_F(EncodingRun, AJobShorterThanOneReportShowsItsOwnTotal) {
  const QString longer = MakeWav("long.wav", 44100, 2, 8.0);
  const QString shorter = MakeWav("short.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(longer);
  window->AddJobRow(shorter);
  CellRecorder recorder(window->JobList());
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_EQ(recorder.texts("short.wav", BytesColumn), std::vector<QString>({BytesText(PcmBytes(shorter))}));
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "short.wav"), ProgressColumn), "100.00%");
  EXPECT_EQ(WindowProbe(*window).Run->OverallPosition(), PcmBytes(longer) + PcmBytes(shorter));
}

// The bad file sits between two good ones, so the run has to pass over it and go on. It is counted
// as a failure in the run's result but leaves no bytes in the total.
TEST_F(EncodingRun, AnUnreadableSourceIsReportedOnceAndTheOtherJobsFinish) {
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const QString bad = FilePath("bad.wav");
  Overwrite(bad, "no sound in here");
  const QString b = MakeWav("b.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  for (const QString& source : {a, bad, b}) window->AddJobRow(source);
  bool everyJobCompleted = true;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));

  // Taken from libsndfile by error number, so the expected text follows the library's own wording.
  const QString reason = QString::fromUtf8(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
  // The probe reported it when it was added; the run start logs it, naming the file, and asks
  // nothing more.
  EXPECT_EQ(Log(), "EncodeExecuteAction: " + bad + ": " + reason + "\r\n");
  EXPECT_EQ(prompts_.count("showMessage"), 1);
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(bad)));
  EXPECT_FALSE(everyJobCompleted);
  // The row says so, and why.
  const QModelIndex progress = window->JobList().index(RowOf(*window, "bad.wav"), ProgressColumn);
  EXPECT_EQ(progress.data().toString(), "Failed");
  EXPECT_EQ(progress.data(Qt::ToolTipRole).toString(), bad + ": " + reason);
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "bad.wav"), BytesColumn), "")
      << "a job that failed before counting its bytes keeps the cell the run start left";
  EXPECT_NEAR(ProbeDuration(Mp3Of(a)), 1.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Mp3Of(b)), 1.0, 0.1);
  EXPECT_FALSE(everyJobCompleted);
  // The bad source adds nothing; otherwise the overall bar could not reach its end.
  EXPECT_EQ(WindowProbe(*window).Run->TotalBytes(), PcmBytes(a) + PcmBytes(b));
}

// Two ways for a source to vanish. gone.wav is deleted before the start and loses its row without
// a question; 2.wav is deleted while 1.wav is being encoded, so its row stays and the loss is
// reported.
TEST_F(EncodingRun, MissingSourcesAreDroppedAtTheStartOrSkippedWhenTheyGoDuringTheRun) {
  // Five seconds of audio leave time to delete 2.wav before its own job opens it.
  const QString first = MakeWav("1.wav", 44100, 2, 5.0);
  const QString second = MakeWav("2.wav", 44100, 2, 1.0);
  const QString third = MakeWav("3.wav", 44100, 2, 1.0);
  const QString gone = MakeWav("gone.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  for (const QString& source : {first, gone, second, third}) window->AddJobRow(source);
  QFile::remove(gone);
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // Later reports of 1.wav come here too; removing a file that is already gone just returns
    // false.
    if (change.name == "1.wav" && change.column == ProgressColumn && change.text != "0%") QFile::remove(second);
  };
  ASSERT_TRUE(EncodeAndWait(*window));

  EXPECT_EQ(window->JobList().rowCount(), 3);  // the row of the missing source is gone
  EXPECT_EQ(RowOf(*window, "gone.wav"), -1);
  // The source that went during the run is reported by name, once.
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_TRUE(Log().contains(second + ": the file is gone")) << Log().toStdString();
  const int secondRow = RowOf(*window, "2.wav");
  EXPECT_EQ(window->JobList().Cell(secondRow, ProgressColumn), "0%");
  EXPECT_EQ(window->JobList().Cell(secondRow, BytesColumn), "");
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(second)));
  const int thirdRow = RowOf(*window, "3.wav");
  EXPECT_EQ(window->JobList().Cell(thirdRow, ProgressColumn), "100.00%");
  EXPECT_EQ(window->JobList().Cell(thirdRow, BytesColumn), BytesText(PcmBytes(third)));
}

// One row the run start cannot open is reported by its name; the run goes on with the others.
TEST_F(EncodingRun, ARunStartGoesOnPastARowItCannotOpen) {
  const QString wma = FilePath("b.wma");
  Overwrite(wma, "no media in here");
  const QString a = MakeWav("a.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(wma);
  window->AddJobRow(a);
  // Set after the rows were added, so it affects the run start and not the adding.
  WindowProbe(*window).WmaSupported = true;  // the WMA size query fails: the library is not bound here
  bool everyJobCompleted = true;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_TRUE(Log().startsWith("EncodeExecuteAction: " + wma + ": Exception: WMA support is not available: "))
      << Log().toStdString();
  EXPECT_NEAR(ProbeDuration(Mp3Of(a)), 1.0, 0.1);
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(wma)));
  EXPECT_FALSE(everyJobCompleted);
  EXPECT_TRUE(window->EncodeAction->isEnabled());
}

// The cell is free text, so the start has to cope with what it cannot read. Negative numbers and
// words fall back to 44100, while "0" is a valid number and is passed on as 0.
TEST_F(EncodingRun, TheRunStartTakesEachRowsSampleRateFromItsBpsCell) {
  struct Case {
    const char* bps;
    uint32_t sampleRate;
  };
  const Case cases[] = {{"22050", 22050}, {"", 44100}, {"fast", 44100}, {"-5", 44100}, {"0", 0}};
  const auto window = MakeWindow();
  for (const Case& c : cases) {
    // The row count makes the names unique: r0.wav, r1.wav and so on. The files are 8000 Hz, a
    // rate none of the cases expects, so a value taken from the file would be noticed.
    const int row = window->AddJobRow(MakeWav(QStringLiteral("r%1.wav").arg(window->JobList().rowCount()), 8000, 1, 0.1));
    window->JobList().SetCell(row, BpsColumn, QString::fromUtf8(c.bps));
  }
  window->EncodeAction->trigger();
  // Read straight after the trigger, since the rates are set by the start itself and not by the
  // encoding.
  for (int row = 0; row < int(std::size(cases)); ++row) {
    SCOPED_TRACE(cases[row].bps);
    EXPECT_EQ(window->JobList().Settings(row).dwSampleRate, cases[row].sampleRate);
  }
  ASSERT_TRUE(WaitForRunEnd(*window));
}

// With no jobs, none has failed, so the run end reports true. The separate flag ended shows that
// the signal really came.
TEST_F(EncodingRun, ARunWithoutRowsShowsItsStartAndEndsAtOnce) {
  const auto window = MakeWindow();
  bool ended = false, everyJobCompleted = false;
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) {
    ended = true;
    everyJobCompleted = all;
  });
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_TRUE(ended);
  EXPECT_TRUE(everyJobCompleted);
  EXPECT_TRUE(WindowProbe(*window).StatusBand->isVisible());
  EXPECT_FALSE(WindowProbe(*window).StatisticsPanel->isVisible());
  EXPECT_TRUE(window->EncodeAction->isEnabled());
  EXPECT_EQ(WindowProbe(*window).SpeedLabel->text(), "");  // no progress display ran
}

// Answering No to a failure must stop the thread and end the message loop. The job that was
// already done keeps its full MP3, and the one after the failure is not begun.
TEST_F(EncodingRun, AnsweringNoDuringARunEndsTheProgramWithTheThreadStopped) {
  const QString a = MakeWav("a.wav", 44100, 2, 5.0);
  const QString b = MakeWav("b.wav", 44100, 2, 1.0);
  const QString c = MakeWav("c.wav", 44100, 2, 1.0);
  auto window = MakeWindow();
  for (const QString& source : {a, b, c}) window->AddJobRow(source);
  prompts_.yesNoAnswer = false;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // Readable when the run started, unreadable when its job comes.
    if (change.name == "a.wav" && change.column == ProgressColumn && change.text != "0%") Overwrite(b, "gone bad");
  };
  window->EncodeAction->trigger();
  // Taken right after the start. A QPointer turns null when its object is destroyed, so it can be
  // checked after the window is gone.
  const QPointer<const TMP3EncodeThread> thread = WindowProbe(*window).Run->Threads().value(0);
  // Keeps a program that does not quit from hanging the test: after a minute the loop ends with
  // 99, which the next line tells apart from the expected 0.
  QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);  // the program's message loop ended

  window.reset();
  EXPECT_TRUE(thread.isNull());
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_NEAR(ProbeDuration(Mp3Of(a)), 5.0, 0.1);
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(c)));  // the thread stopped before the next job
  // An exact match, so neither a second failure nor a message about the stopped run may be logged.
  EXPECT_EQ(Log(), b + ": " + QString::fromUtf8(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT)) + "\r\n");
}

}  // namespace
}  // namespace velmo::test
