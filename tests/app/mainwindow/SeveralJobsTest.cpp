// Runs of several jobs at once through the real window: every row ends full, the overall bar ends
// full, one run start and one run end, and every MP3 equal to the one a one-job run writes.
#include "tests/app/mainwindow/WindowFixture.h"

#include "platform/registry/Registry.h"
#include "velmo/diagnostics/SettingsKey.h"
#include "velmo/run/EncodeRun.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <sched.h>

namespace velmo::test {
namespace {

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SeveralJobs : public WindowTest, public ::testing::WithParamInterface<int> {
 protected:
  // Encodes the sources with that many jobs at once; the MP3s' bytes by source name.
  std::map<QString, QByteArray> Encode(const QStringList& sources, int jobs) {
    SetJobsAtOnce(jobs);
    const auto window = MakeWindow();
    EXPECT_EQ(WindowProbe(*window).JobsAtOnce, jobs);
    for (const QString& source : sources) window->AddJobRow(source);
    int starts = 0, ends = 0;
    QObject::connect(WindowProbe(*window).StatusBand, &QToolBar::visibilityChanged, [&](bool visible) { starts += visible; });
    QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) {
      ++ends;
      EXPECT_TRUE(all);
    });
    EXPECT_TRUE(EncodeAndWait(*window));
    EXPECT_EQ(ends, 1);
    EXPECT_LE(starts, 1);
    EXPECT_EQ(WindowProbe(*window).ProgressBar->value(), WindowProbe(*window).ProgressBar->maximum());
    std::map<QString, QByteArray> mp3s;
    for (int row = 0; row < window->JobList().rowCount(); ++row) {
      EXPECT_EQ(window->JobList().Cell(row, ProgressColumn), "100.00%");
      const QString mp3 = window->JobList().Cell(row, ResultPathColumn);
      mp3s[window->JobList().Cell(row, NameColumn)] = Bytes(mp3);
      QFile::remove(mp3);
    }
    return mp3s;
  }
};

TEST_P(SeveralJobs, EveryRowEndsFullAndEveryMp3EqualsTheOneJobRuns) {
  QStringList sources;
  const struct {
    const char* name;
    int rate, channels;
    double seconds;
  } files[] = {{"a.wav", 44100, 2, 3.0}, {"b.wav", 22050, 1, 1.0}, {"c.wav", 48000, 2, 2.0},
               {"d.wav", 32000, 2, 0.5}, {"e.wav", 44100, 1, 1.5}};
  for (const auto& file : files) sources << MakeWav(file.name, file.rate, file.channels, file.seconds);

  const std::map<QString, QByteArray> single = Encode(sources, 1);
  const std::map<QString, QByteArray> several = Encode(sources, GetParam());
  ASSERT_EQ(several.size(), single.size());
  for (const auto& [name, bytes] : several) {
    EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
    EXPECT_TRUE(bytes == single.at(name)) << name.toStdString() << " differs from the one-job run";
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, SeveralJobs, ::testing::Values(1, 2, 4));

class ThreadCount : public WindowTest {};

// The cores this process may run on, as the system tells them, at most the most jobs a run takes.
int CoresAvailable() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(count, 1, kMaxJobsAtOnce);
}

// Threads a run starts: the stored Jobs (absent: one per core), never more than there are jobs.
TEST_F(ThreadCount, IsTheJobsCountOrOnePerCoreAndNeverMoreThanTheJobs) {
  const int cores = CoresAvailable();
  struct Case {
    int storedJobs;  // -1: no Jobs stored
    int rows;
    int threads;
  };
  const Case cases[] = {{-1, cores + 1, cores}, {-1, 1, 1}, {4, 2, 2}, {2, 3, 2}, {0, cores + 1, cores}};
  const QString source = MakeWav("a.wav", 44100, 2, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Jobs " << c.storedJobs << ", rows " << c.rows);
    if (c.storedJobs >= 0) {
      SetJobsAtOnce(c.storedJobs);
    } else {
      auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
      ASSERT_TRUE(key);
      key->deleteValue("Jobs");
    }
    const auto window = MakeWindow();
    QStringList sources;
    for (int row = 0; row < c.rows; ++row) {
      const QString copy = FilePath(QString("copy%1.wav").arg(row));
      QFile::remove(copy);
      ASSERT_TRUE(QFile::copy(source, copy));
      window->AddJobRow(copy);
    }
    window->EncodeAction->trigger();
    EXPECT_EQ(WindowProbe(*window).Run->Threads().size(), c.threads);
    ASSERT_TRUE(WaitForRunEnd(*window));
  }
}

}  // namespace
}  // namespace velmo::test
