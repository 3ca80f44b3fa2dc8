// bench_scan <files> [<files>...] [--rounds N]
// For each count: a tree of that many short WAV files in nested folders (50 per folder, two levels
// deep), then through the real main window (offscreen, without a settings key) Enter on the tree's
// root folder, once on an empty list (every file added) and once more (every file already listed).
// Prints the median over the rounds of the walk alone, of the first scan and of the second one.
#include "velmo/app/core/FolderScan.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/diagnostics/AutoAnswerPrompts.h"
#include "velmo/diagnostics/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool WriteShortWav(const QString& path) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file) return false;
  const std::vector<short> samples(80, 0);  // 10 ms
  sf_write_short(file, samples.data(), sf_count_t(samples.size()));
  sf_close(file);
  return true;
}

bool MakeTree(const QString& root, int files) {
  const QString model = root + "/model.tmp";
  if (!WriteShortWav(model)) return false;
  for (int i = 0; i < files; ++i) {
    const int folder = i / 50;
    const QString dir = root + QString::asprintf("/tree/d%02d/e%02d", folder / 10, folder % 10);
    if (!QDir().mkpath(dir) || !QFile::copy(model, dir + QString::asprintf("/f%05d.wav", i))) return false;
  }
  return QFile::remove(model);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Round {
  double walk, first, second;
  int rows;
};

Round MeasureRound(const QString& tree) {
  Round round{};
  QElapsedTimer clock;
  clock.start();
  velmo::FoundFiles found;
  velmo::ScanFolder(tree, velmo::ScanPatterns(false), found, true);
  round.walk = double(clock.nsecsElapsed()) / 1e9;

  velmo::TVelmoMain window;
  window.show();
  QApplication::processEvents();
  auto* folders = qobject_cast<QFileSystemModel*>(window.DirectoryTreeView->model());
  window.DirectoryTreeView->setCurrentIndex(folders->index(tree));
  clock.restart();
  window.DirectoryTreeViewKeyPress(QChar(13));
  round.first = double(clock.nsecsElapsed()) / 1e9;
  round.rows = window.JobList().rowCount();
  clock.restart();
  window.DirectoryTreeViewKeyPress(QChar(13));
  round.second = double(clock.nsecsElapsed()) / 1e9;
  if (window.JobList().rowCount() != round.rows) round.rows = -1;
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "default.warning=false");
  QTemporaryDir hive;  // a registry without the settings key: nothing is loaded or saved
  qputenv("VELMO_REGISTRY", QFile::encodeName(hive.filePath("registry.json")));
  QApplication app(argc, argv);
  velmo::AutoAnswerPrompts prompts;
  velmo::SetCurrentPrompts(&prompts);

  int rounds = 3;
  std::vector<int> counts;
  const QStringList arguments = app.arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--rounds" && i + 1 < arguments.size()) rounds = std::max(1, arguments[++i].toInt());
    else if (arguments[i].toInt() > 0) counts.push_back(arguments[i].toInt());
  }
  if (counts.empty()) {
    std::fprintf(stderr, "usage: bench_scan <files> [<files>...] [--rounds N]\n");
    return 2;
  }

  std::printf("%8s %10s %14s %14s %12s\n", "files", "walk s", "first scan s", "second scan s", "rows added");
  for (const int count : counts) {
    QTemporaryDir work;
    if (!work.isValid() || !MakeTree(work.path(), count)) {
      std::fprintf(stderr, "cannot make a tree of %d files\n", count);
      return 1;
    }
    std::vector<double> walk, first, second;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
      const Round r = MeasureRound(work.path() + "/tree");
      walk.push_back(r.walk);
      first.push_back(r.first);
      second.push_back(r.second);
      rows = r.rows;
    }
    std::printf("%8d %10.3f %14.3f %14.3f %12d\n", count, Median(walk), Median(first), Median(second), rows);
    if (rows != count) {
      std::fprintf(stderr, "expected %d rows, the scans left %d\n", count, rows);
      return 1;
    }
  }
  velmo::SetCurrentPrompts(nullptr);
  return 0;
}
