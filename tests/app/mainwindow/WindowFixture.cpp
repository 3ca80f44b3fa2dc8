/*
 * Gives each window test an isolated start and the steps that tests share. SetUp clears inherited
 * settings, ties a private registry hive to a temporary installation folder and stores one job at
 * a time, all before a test builds its window. Helpers then write sound files, add them through
 * the canned prompts and trigger the encode action. Waiting for the end of a run keeps the event
 * loop turning, so signals, recorders and menu answers arrive on the same thread meanwhile.
 */
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/diagnostics/TickCount.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <sndfile.h>

namespace velmo::test {

CellRecorder::CellRecorder(JobListModel& model) : model_(model) {
  // The lambda captures this, and the connection ends with the model, not with the recorder, so
  // the recorder must outlive the last change it could be told of.
  QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                   [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                     for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                       for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
                         changes.push_back({model_.Cell(row, NameColumn), column, model_.Cell(row, column)});
                         // The handler gets a reference into the vector. If it runs an event loop,
                         // further changes may be appended and move the elements, so it should not
                         // use its argument after that.
                         if (onChange) onChange(changes.back());
                       }
                   });
}

std::vector<QString> CellRecorder::texts(const QString& name, int column) const {
  std::vector<QString> result;
  for (const Change& change : changes)
    if (change.name == name && change.column == column) result.push_back(change.text);
  return result;
}

void WindowTest::SetUp() {
  QLocale::setDefault(QLocale::c());  // time spans read "HH:mm:ss"
  qunsetenv("VELMO_AUTOENCODE_FILES");
  qunsetenv("VELMO_AUTOENCODE_EXIT");
  ASSERT_TRUE(installDir_.isValid());
  ASSERT_TRUE(files_.isValid());
  registry_.createSettingsKey(installDir_.path());
  // One job at a time, the run the window tests were written for; tests of several jobs set more.
  SetJobsAtOnce(1);
}

void WindowTest::SetJobsAtOnce(int jobs) {
  auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
  ASSERT_TRUE(key);
  key->writeInteger("Jobs", quint32(jobs));
}

void WindowTest::TearDown() { SetTickCountSource(nullptr); }

std::unique_ptr<TVelmoMain> WindowTest::MakeWindow() {
  auto window = std::make_unique<TVelmoMain>();
  window->show();
  QApplication::setActiveWindow(window.get());
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  return window;
}

QString WindowTest::FilePath(const QString& name) const { return files_.filePath(name); }

QString WindowTest::MakeWav(const QString& name, int sampleRate, int channels, double seconds) {
  const QString path = FilePath(name);
  WriteWav(path, sampleRate, channels, seconds);
  return path;
}

void WindowTest::AddFilesThroughDialog(TVelmoMain& window, const QStringList& paths) {
  prompts_.filesToOpen = paths;
  window.AddFiles->trigger();
}

bool WindowTest::EncodeAndWait(TVelmoMain& window, int timeoutMs) {
  window.EncodeAction->trigger();
  return WaitForRunEnd(window, timeoutMs);
}

bool WindowTest::WaitForRunEnd(TVelmoMain& window, int timeoutMs) {
  // A timeout gives false. When no run is going on the answer is true at once, so a run that never
  // began counts as ended.
  return QTest::qWaitFor([&] { return !window.RunGoingOn(); }, timeoutMs);
}

void WindowTest::StoreValue(const QString& name, const QString& type, const QString& data) {
  QByteArray out;
  const int rc = RunProgram(BinDir() + "/velmo-reg",
                            {"add", "HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder", "/v", name,
                             "/t", type, "/d", data, "/f"},
                            &out);
  ASSERT_EQ(rc, 0) << out.constData();
}

QString WindowTest::Log() const {
  QFile log(installDir_.filePath("velmo.log"));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The first match wins when two rows share a file name, and -1 means that no row has it.
int WindowTest::RowOf(const TVelmoMain& window, const QString& name) const {
  for (int row = 0; row < window.JobList().rowCount(); ++row)
    if (window.JobList().Cell(row, NameColumn) == name) return row;
  return -1;
}

uint64_t PcmBytes(const QString& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (!file) return 0;
  sf_close(file);
  // Two bytes per sample: 2 seconds of 44100 Hz stereo are 88200 frames * 2 channels * 2 = 352800
  // bytes. An unreadable file counts as 0.
  return uint64_t(info.frames) * uint64_t(info.channels) * 2;
}

QString ShownText(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // The skipped mark exposes the next character, which is then added whatever it is: "&Save &&
    // Exit" gives "Save & Exit". A lone '&' at the very end stays.
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;  // "&F" shows F underlined, "&&" one '&'
    shown += caption[i];
  }
  return shown;
}

QStringList MenuButtons(const TVelmoMain& window) {
  QStringList texts;
  for (QAction* item : WindowProbe(window).ToolBar3->actions()) {
    const auto* button = qobject_cast<QToolButton*>(WindowProbe(window).ToolBar3->widgetForAction(item));
    if (button && button->defaultAction() && button->defaultAction()->menu() &&
        button->popupMode() == QToolButton::InstantPopup)
      texts << ShownText(button->text());
  }
  return texts;
}

MenuAnswerer::MenuAnswerer(std::function<void(QWidget* menu)> answer) {
  poll_.setInterval(20);
  QObject::connect(&poll_, &QTimer::timeout, [this, answer = std::move(answer)] {
    QWidget* shown = QApplication::activePopupWidget();
    if (!shown || shown == last_) return;
    // Set before the answer runs, because the answer may turn the event loop and let this timer
    // tick again while the same menu is still open.
    last_ = shown;
    answer(shown);
  });
  poll_.start();
}

}  // namespace velmo::test
