// The progress display with the numbers of one report at a time: cells, bars, speed, estimate,
// caption and title, on a clock the test sets. A thread object that is never started carries the
// report, as the encoder thread's fields do.
#include "tests/app/mainwindow/WindowFixture.h"
#include "tests/run/RunProbe.h"

#include "velmo/app/mainwindow/RunFormat.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/TickCount.h"
#include "velmo/diagnostics/Version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <climits>

namespace velmo::test {
namespace {

uint64_t fakeNow = 0;
uint64_t FakeTickCount() { return fakeNow; }

class ProgressDisplay : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetTickCountSource(&FakeTickCount);
    window_ = MakeWindow();
    row_ = window_->AddJobRow(MakeWav("a.wav", 44100, 2, 0.1));
    // A run of the row gives the run its job; the reports below are that job's.
    bool ended = false;
    QObject::connect(WindowProbe(*window_).Run, &EncodeRun::Ended, [&] { ended = true; });
    window_->EncodeAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    Counters().OverallPosition = 0;
    Counters().StartTick = UINT64_MAX;
    window_->JobList().SetCell(row_, ProgressColumn, "0%");
    thread_ = std::make_unique<TMP3EncodeThread>(*WindowProbe(*window_).Run, *WindowProbe(*window_).Run, true);
  }
  void TearDown() override {
    thread_.reset();
    window_.reset();
    WindowTest::TearDown();
  }
  // One report: the job's bytes done and in all, at a time after the thread's start.
  void Report(uint64_t done, uint64_t total, uint64_t msSinceStart) {
    ThreadProbe(*thread_).BytesDone = done;
    ThreadProbe(*thread_).BytesTotal = total;
    fakeNow = thread_->Report().StartTick + msSinceStart;
    WindowProbe(*window_).Run->ShowProgress(*thread_);
  }
  // The run's counters, which a report moves.
  RunProbe Counters() const { return RunProbe(*WindowProbe(*window_).Run); }
  QString Cell(int column) const { return window_->JobList().Cell(row_, column); }
  static double Fraction(const QProgressBar* bar) { return double(bar->value()) / bar->maximum(); }

  std::unique_ptr<TVelmoMain> window_;
  std::unique_ptr<TMP3EncodeThread> thread_;
  int row_ = 0;
};

TEST_F(ProgressDisplay, AReportUpdatesCellsBarsSpeedEstimateCaptionAndTitle) {
  Counters().TotalBytes = 10240000;
  ThreadProbe(*thread_).StartTick = 5000;
  Report(1024000, 10240000, 1000);
  EXPECT_EQ(Cell(ProgressColumn), "10.00%");
  EXPECT_EQ(Cell(BytesColumn), "1024000/10240000");
  EXPECT_EQ(WindowProbe(*window_).SpeedLabel->text(), "Speed: 1000.00Kb/s");
  EXPECT_EQ(WindowProbe(*window_).EstimatedTimeLabel->text(), "Estimated time: 00:00:09");
  EXPECT_EQ(window_->windowTitle(), "CV MP3 Encoder v" + GetVersionText() + " 10.00% done");
  EXPECT_EQ(ApplicationTitle(), "Velmo 10.00% done");
  // Qt appends a display name of the program's own to every window title: there must be none.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
  EXPECT_DOUBLE_EQ(Fraction(WindowProbe(*window_).CurrentProgressBar), 0.1);
  EXPECT_DOUBLE_EQ(Fraction(WindowProbe(*window_).ProgressBar), 0.1);
  EXPECT_EQ(thread_->Report().LastBytesDone, 1024000u);

  // The job completes: the overall position advances by exactly the bytes not yet counted.
  Report(10240000, 10240000, 2000);
  EXPECT_EQ(Cell(ProgressColumn), "100.00%");
  EXPECT_EQ(Cell(BytesColumn), "10240000/10240000");
  EXPECT_EQ(WindowProbe(*window_).Run->OverallPosition(), 10240000u);
  EXPECT_EQ(thread_->Report().LastBytesDone, 0u);
  EXPECT_DOUBLE_EQ(Fraction(WindowProbe(*window_).CurrentProgressBar), 0.1);  // the current-job bar stays
  EXPECT_EQ(window_->windowTitle(), "CV MP3 Encoder v" + GetVersionText() + " 100.00% done");
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A report comes from an encoder thread that waits for it: the bars take their new values at once
// and are painted after the report returned, not while the encoder waits.
TEST_F(ProgressDisplay, TheBarsArePaintedAfterTheReportNotWhileTheEncoderWaits) {
  static_cast<RunDisplay&>(*window_).ShowRunStart(true);  // both bars on the screen, as in a run of many files
  PaintCounter counter;
  for (QProgressBar* bar : {WindowProbe(*window_).CurrentProgressBar, WindowProbe(*window_).ProgressBar})
    bar->installEventFilter(&counter);
  QCoreApplication::processEvents();
  counter.paints = 0;
  Counters().TotalBytes = 1000;
  Report(500, 1000, 100);
  EXPECT_EQ(counter.paints, 0);
  EXPECT_DOUBLE_EQ(Fraction(WindowProbe(*window_).ProgressBar), 0.5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 2; }, 5000)) << counter.paints << " paints";
}

TEST_F(ProgressDisplay, AFirstReportWithNothingDoneKeepsZeroPercent) {
  Counters().TotalBytes = 4000;
  Report(0, 4000, 10);
  EXPECT_EQ(Cell(ProgressColumn), "0%");
  EXPECT_EQ(Cell(BytesColumn), "0/4000");
}

TEST_F(ProgressDisplay, WithoutSpeedTheEstimateCaptionAndTitleKeepTheirTexts) {
  struct Case {
    const char* name;
    uint64_t totalBytes;
    uint64_t msSinceStart;
  };
  for (const Case& c : {Case{"nothing to read", 0, 1000}, Case{"no time passed", 4000, 0}}) {
    SCOPED_TRACE(c.name);
    Counters().TotalBytes = c.totalBytes;
    Counters().OverallPosition = 0;
    Counters().StartTick = UINT64_MAX;
    window_->JobList().SetCell(row_, ProgressColumn, "0%");
    ThreadProbe(*thread_).LastBytesDone = 0;
    WindowProbe(*window_).EstimatedTimeLabel->setText("before");
    window_->setWindowTitle("caption before");
    SetApplicationTitle("title before");
    Report(1000, 4000, c.msSinceStart);
    EXPECT_EQ(WindowProbe(*window_).SpeedLabel->text(), "Speed: 0.00Kb/s");
    EXPECT_EQ(WindowProbe(*window_).EstimatedTimeLabel->text(), "before");
    EXPECT_EQ(window_->windowTitle(), "caption before");
    EXPECT_EQ(ApplicationTitle(), "title before");
  }
  EXPECT_EQ(WindowProbe(*window_).Run->OverallPosition(), 1000u);
}

TEST_F(ProgressDisplay, AnOverallBarWithoutBytesStaysAtZero) {
  Counters().TotalBytes = 0;
  Report(3000, 4000, 100);
  EXPECT_EQ(WindowProbe(*window_).Run->OverallPosition(), 0u);
  EXPECT_EQ(WindowProbe(*window_).ProgressBar->value(), 0);
}

TEST_F(ProgressDisplay, SizesAboveFourGibibytesShowTheirTrueProgress) {
  const uint64_t gib = uint64_t(1) << 30;
  Counters().TotalBytes = 6 * gib;
  Report(5 * gib / 2, 5 * gib, 10000);
  EXPECT_EQ(Cell(BytesColumn), "2684354560/5368709120");
  EXPECT_EQ(Cell(ProgressColumn), "50.00%");
  EXPECT_LE(WindowProbe(*window_).ProgressBar->maximum(), INT_MAX);
  EXPECT_NEAR(Fraction(WindowProbe(*window_).CurrentProgressBar), 0.5, 1e-6);
  EXPECT_NEAR(Fraction(WindowProbe(*window_).ProgressBar), 2.5 / 6, 1e-6);
  EXPECT_EQ(window_->windowTitle(), "CV MP3 Encoder v" + GetVersionText() + " 41.67% done");
}

TEST_F(ProgressDisplay, AnEstimateOfADayOrMoreShowsTheWholeHours) {
  const uint64_t remaining = ((27 * 60 + 3) * 60 + 10) * uint64_t(1000);
  Counters().TotalBytes = 1000 + remaining;
  Report(1000, 1000 + remaining, 1000);  // one byte per millisecond
  EXPECT_EQ(WindowProbe(*window_).EstimatedTimeLabel->text(), "Estimated time: 27:03:10");
}

TEST_F(ProgressDisplay, TheTimerShowsTheTimeSinceTheRunStarted) {
  WindowProbe(*window_).RunStartTime.start();
  WindowProbe(*window_).TimerTimer();
  EXPECT_EQ(WindowProbe(*window_).ElapsedTimeLabel->text(), "Elapsed time: 00:00:00");
}

TEST(FormatDuration, WritesHoursMinutesSecondsInTheLongTimeFormat) {
  struct Case {
    int64_t ms;
    const char* format;
    const char* text;
  };
  const int64_t h = 3600000, m = 60000, s = 1000;
  const Case cases[] = {
      {0, "HH:mm:ss t", "00:00:00"},
      {5 * s + 999, "HH:mm:ss t", "00:00:05"},
      {3 * h + 5 * m + 7 * s, "HH:mm:ss t", "03:05:07"},
      {23 * h + 59 * m + 59 * s, "HH:mm:ss", "23:59:59"},
      {24 * h, "HH:mm:ss", "24:00:00"},
      {27 * h + 3 * m + 10 * s, "HH:mm:ss t", "27:03:10"},
      {123 * h, "HH:mm:ss", "123:00:00"},
      {3 * h + 5 * m + 7 * s, "h:mm:ss AP t", "3:05:07"},
      {15 * h + 5 * m + 7 * s, "h:mm:ss AP t", "15:05:07"},  // a span has no half of the day
      {27 * h + 3 * m + 10 * s, "h:mm:ss AP t", "27:03:10"},
      {3 * h + 5 * m + 7 * s, "H'h'mm", "3h05"},
      {-5, "HH:mm:ss", "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.ms));
    EXPECT_EQ(FormatDuration(c.ms, QString::fromUtf8(c.format)), QString::fromUtf8(c.text));
  }
}

TEST(SetProgress64, ScalesLargeRangesAndNeverShowsABusyBar) {
  struct Case {
    uint64_t maximum;
    uint64_t position;
    double fraction;
  };
  const uint64_t big = uint64_t(1) << 40;
  const Case cases[] = {
      {100, 25, 0.25}, {uint64_t(INT_MAX), uint64_t(INT_MAX), 1.0}, {big, big / 4, 0.25},
      {big * 3, big * 2, 2.0 / 3}, {100, 200, 1.0}, {0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maximum));
    QProgressBar bar;
    SetProgress64(bar, c.maximum, c.position);
    EXPECT_GT(bar.maximum(), bar.minimum());  // min == max would be a busy indicator
    EXPECT_NEAR(double(bar.value()) / bar.maximum(), c.fraction, 1e-6);
  }
}

}  // namespace
}  // namespace velmo::test
