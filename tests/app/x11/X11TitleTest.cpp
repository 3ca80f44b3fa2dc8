// On X11, Qt appends the application's display name to every window title; the program sets none,
// so the title the window manager shows is exactly the window's caption, during and after a run.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/diagnostics/Version.h"

#include <QAction>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

class X11Title : public WindowTest {
 protected:
  // The window's _NET_WM_NAME as xprop reads it from the X server.
  static QString NetWmName(const QWidget& window) {
    QByteArray out;
    RunProgram("xprop", {"-id", QString::number(window.winId()), "_NET_WM_NAME"}, &out);
    return QString::fromUtf8(out).trimmed();
  }
  static QString Expected(const QString& title) { return "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\""; }
};

TEST_F(X11Title, IsExactlyTheCaptionAfterARunAndAfterAStop) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X11: " << QGuiApplication::platformName().toStdString();
  if (QStandardPaths::findExecutable("xprop").isEmpty()) GTEST_SKIP() << "xprop is not installed";
  const QString caption = "CV MP3 Encoder v" + GetVersionText();
  TVelmoMain window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.AddJobRow(MakeWav("short.wav", 44100, 2, 1.0));
  ASSERT_TRUE(EncodeAndWait(window));
  QTest::qWait(200);  // the X server has the last title
  EXPECT_EQ(NetWmName(window), Expected(caption));

  window.JobList().removeRows(0, window.JobList().rowCount());
  window.AddJobRow(MakeWav("long.wav", 44100, 2, 120.0));
  bool stopped = false;
  QString during, captionDuring;
  CellRecorder recorder(window.JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // Stopped once the caption shows the run's progress.
    if (stopped || change.column != ProgressColumn || !window.windowTitle().endsWith("% done")) return;
    stopped = true;
    captionDuring = window.windowTitle();
    QCoreApplication::processEvents();
    during = NetWmName(window);
    window.StopEncoding->trigger();
  };
  ASSERT_TRUE(EncodeAndWait(window));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(during, Expected(captionDuring));
  QTest::qWait(200);
  EXPECT_EQ(NetWmName(window), Expected(caption));
}

}  // namespace
}  // namespace velmo::test
