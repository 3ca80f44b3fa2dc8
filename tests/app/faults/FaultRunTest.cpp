// "Delete source" against what can go wrong on the way to the disk: a source is deleted only when
// its MP3 is whole, under its name and synced, and the source was read to its end.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/diagnostics/Prompts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace velmo::test {
namespace {

class FaultRun : public WindowTest {
 protected:
  void TearDown() override {
    qunsetenv("VELMO_TEST_FAILING_FSYNC");
    WindowTest::TearDown();
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QStringList Entries() const {
    return QDir(files_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
  }
  // Runs the rows with "Delete source" on; true when every job ended well.
  bool RunDeletingSources(TVelmoMain& window) {
    bool everyJobCompleted = true;
    QObject::connect(&window, &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
    window.DeleteSourceAction->trigger();
    EXPECT_TRUE(EncodeAndWait(window));
    return everyJobCompleted;
  }
};

TEST_F(FaultRun, AnMp3ThatDoesNotReachTheDiskFailsItsJobAndKeepsItsSource) {
  const QString source = MakeWav("a.wav", 44100, 2, 1.0);
  QFile earlier(FilePath("a.mp3"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("an earlier run");
  earlier.close();
  qputenv("VELMO_TEST_FAILING_FSYNC", QFile::encodeName(files_.path()));
  const auto window = MakeWindow();
  window->AddJobRow(source);

  EXPECT_FALSE(RunDeletingSources(*window));
  EXPECT_TRUE(QFileInfo::exists(source));
  EXPECT_EQ(Read(FilePath("a.mp3")), "an earlier run");
  EXPECT_EQ(Entries(), (QStringList{"a.mp3", "a.wav"}));
  EXPECT_TRUE(Log().startsWith(source + ": Cannot write " + FilePath("a.mp3") + " to disk: " +
                               QString::fromLocal8Bit(strerror(EIO))))
      << Log().toStdString();
  EXPECT_EQ(window->JobList().Cell(0, ProgressColumn), "Failed");
}

TEST_F(FaultRun, ASourceShorterThanItsHeaderIsKeptAndReported) {
  const QString source = MakeWav("cut.wav", 44100, 2, 4.0);
  ASSERT_TRUE(QFile::resize(source, 44 + 2 * 44100 * 4));  // a recording cut off after two seconds
  const QString whole = MakeWav("whole.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(source);
  window->AddJobRow(whole);

  EXPECT_FALSE(RunDeletingSources(*window));
  EXPECT_TRUE(QFileInfo::exists(source));
  EXPECT_FALSE(QFileInfo::exists(FilePath("cut.mp3"))) << "a job that failed leaves no MP3";
  EXPECT_EQ(Log(), source + ": the file is shorter than its header says\r\n");
  const QModelIndex progress = window->JobList().index(RowOf(*window, "cut.wav"), ProgressColumn);
  EXPECT_EQ(progress.data().toString(), "Failed");
  EXPECT_EQ(progress.data(Qt::ToolTipRole).toString(), source + ": the file is shorter than its header says");
  EXPECT_FALSE(QFileInfo::exists(whole));  // a whole one goes, as asked
  EXPECT_NEAR(ProbeDuration(FilePath("whole.mp3")), 1.0, 0.1);
}

// "No" to the first failure of the start-up run ends the program: no other prompt, no other job.
TEST_F(FaultRun, NoToTheFirstOfTwoStartUpPromptsEndsTheProgramWithoutAnother) {
  for (const char* name : {"first.wav", "second.wav"})
    ASSERT_TRUE(QFile::resize(MakeWav(name, 44100, 2, 2.0), 44 + 2 * 44100));  // cut after half a second
  const QString good = MakeWav("good.wav", 44100, 2, 1.0);
  qputenv("VELMO_AUTOENCODE_FILES", QFile::encodeName(FilePath("first.wav") + '\n' + FilePath("second.wav") +
                                                      '\n' + good));
  SetJobsAtOnce(1);
  prompts_.yesNoAnswer = false;
  const auto window = MakeWindow();
  qunsetenv("VELMO_AUTOENCODE_FILES");
  ASSERT_TRUE(WaitForRunEnd(*window));

  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(prompts_.count("showMessage"), 0);
  EXPECT_TRUE(PromptingStopped());
  EXPECT_FALSE(window->RunGoingOn());
  EXPECT_FALSE(QFileInfo::exists(FilePath("good.mp3")));
}

}  // namespace
}  // namespace velmo::test
