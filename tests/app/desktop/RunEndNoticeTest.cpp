// What the window tells when a run ends: the summary in the status band and, when the window is not
// the active one, the same summary as a desktop notification on the session bus.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/app/desktop/DesktopNotification.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace velmo::test {
namespace {

using RunEndNotice = WindowTest;

void WriteText(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST_F(RunEndNotice, TheStatusBandCountsEncodedFailedAndStoppedJobs) {
  const auto window = MakeWindow();
  EXPECT_EQ(WindowProbe(*window).RunSummaryLabel->text(), "");

  // A file that is no sound fails; the failure report is answered Yes, so the run goes on.
  window->AddJobRow(MakeWav("a.wav", 8000, 1, 0.2));
  WriteText(FilePath("broken.wav"), "this is no sound");
  window->AddJobRow(FilePath("broken.wav"));
  window->AddJobRow(MakeWav("c.wav", 8000, 1, 0.2));
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_EQ(WindowProbe(*window).RunSummaryLabel->text(), "2 encoded, 1 failed, 0 stopped");
  EXPECT_TRUE(WindowProbe(*window).RunSummaryLabel->isVisible());

  // Stopped in the first of three jobs: that one and the two after it count as stopped.
  for (int row = window->JobList().rowCount() - 1; row >= 0; --row) window->JobList().removeRows(row, 1);
  for (const char* name : {"x.wav", "y.wav", "z.wav"}) window->AddJobRow(MakeWav(name, 44100, 2, 5.0));
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // Inside the first progress display of x.wav, while the thread waits for it.
    if (change.name == "x.wav" && change.column == ProgressColumn && change.text != "0%")
      window->StopEncoding->trigger();
  };
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_EQ(WindowProbe(*window).RunSummaryLabel->text(), "0 encoded, 0 failed, 3 stopped");
}

TEST(DesktopNotification, WithoutASessionBusNothingIsSent) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmo-test-bus");
  EXPECT_FALSE(NotifyDesktop("Velmo", "1 encoded, 0 failed, 0 stopped"));
}

// A bus of the test's own with dbus-monitor listening: the run's end, with another window active,
// calls the notification service's Notify with the summary.
TEST_F(RunEndNotice, AnInactiveWindowNotifiesTheDesktop) {
  for (const char* tool : {"dbus-daemon", "dbus-monitor"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QProcess bus;
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 10000));
  const QByteArray address = bus.readLine().trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  QProcess monitor;
  monitor.start("dbus-monitor", {"--address", QString::fromUtf8(address),
                                 "interface='org.freedesktop.Notifications'"});
  ASSERT_TRUE(monitor.waitForStarted());
  QByteArray seen;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    seen += monitor.readAllStandardOutput();
    return seen.contains("NameAcquired");  // the monitor is on the bus
  }, 10000));

  const auto window = MakeWindow();
  window->AddJobRow(MakeWav("a.wav", 8000, 1, 0.2));
  // While the window is active, nothing is sent.
  ASSERT_TRUE(EncodeAndWait(*window));
  QTest::qWait(300);
  seen += monitor.readAllStandardOutput();
  EXPECT_FALSE(seen.contains("member=Notify"));

  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isActiveWindow(); }));
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    seen += monitor.readAllStandardOutput();
    return seen.contains("member=Notify") && seen.contains("1 encoded, 0 failed, 0 stopped");
  }, 10000)) << seen.constData();

  monitor.kill();
  monitor.waitForFinished();
  bus.kill();
  bus.waitForFinished();
}

}  // namespace
}  // namespace velmo::test
