#pragma once
// The real main window, driven offscreen: a private registry hive whose installation folder takes
// velmo.log, prompts that record and answer, and a folder for the sound files a test makes.

#include "tests/support/TestSupport.h"
#include "tests/app/mainwindow/WindowProbe.h"
#include "velmo/app/mainwindow/Main.h"

#include <QModelIndex>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <ostream>

// Readable test output for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velmo::test {

// Every change of a job-list cell, with the row's file name at the time of the change.
class CellRecorder {
 public:
  struct Change {
    QString name;
    int column;
    QString text;
  };
  explicit CellRecorder(JobListModel& model);
  std::vector<Change> changes;
  std::vector<QString> texts(const QString& name, int column) const;
  // Runs on every change, after it was recorded (on the main thread, inside the display).
  std::function<void(const Change&)> onChange;

 private:
  JobListModel& model_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window, shown.
  std::unique_ptr<TVelmoMain> MakeWindow();
  // A path in the test's folder.
  QString FilePath(const QString& name) const;
  // The stored "Jobs" that the next window reads.
  void SetJobsAtOnce(int jobs);
  // A 16-bit sound file in the test's folder.
  QString MakeWav(const QString& name, int sampleRate, int channels, double seconds);
  // Adds files through the open dialog, answered with these paths.
  void AddFilesThroughDialog(TVelmoMain& window, const QStringList& paths);
  // Starts a run and waits until it has ended.
  bool EncodeAndWait(TVelmoMain& window, int timeoutMs = 120000);
  static bool WaitForRunEnd(TVelmoMain& window, int timeoutMs = 120000);
  // Writes a value of the settings key with velmo-reg.
  void StoreValue(const QString& name, const QString& type, const QString& data);
  QString Log() const;
  int RowOf(const TVelmoMain& window, const QString& name) const;

  ScopedRegistry registry_;
  QTemporaryDir installDir_;
  QTemporaryDir files_;
  RecordingPrompts prompts_;
};

// A caption as it shows, without the marks of its Alt key.
QString ShownText(const QString& caption);

// Drives the menus from the keyboard: each menu that opens runs an event loop of its own, so a
// timer hands every menu that opens, once, to answer (which sends it its keys) while it lives.
class MenuAnswerer {
 public:
  explicit MenuAnswerer(std::function<void(QWidget* menu)> answer);
  QWidget* last() const { return last_; }

 private:
  QTimer poll_;
  QWidget* last_ = nullptr;
};

// Texts of the menu tool bar's buttons as they show, each of them opening its menu at once.
QStringList MenuButtons(const TVelmoMain& window);

// Bytes of 16-bit samples of a sound file, as a run counts them.
uint64_t PcmBytes(const QString& path);

}  // namespace velmo::test
