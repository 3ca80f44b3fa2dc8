// The real window's desktop habits, offscreen: files and folders dropped on the job list, the
// "Add folder…" action, the menus from the keyboard, and closing during a run.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/diagnostics/gui/AboutForm.h"
#include "velmo/options/store/SettingsStore.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <sndfile.h>
#include <unistd.h>

namespace velmo::test {
namespace {

class DesktopWindow : public WindowTest {
 protected:
  // A folder of the test's files: a.wav, b.aiff and c.flac (real AIFF and FLAC files), sub/D.WAV,
  // and notes.txt, which is no sound file.
  QString MixedFolder(const QString& name) {
    EXPECT_TRUE(QDir(files_.path()).mkpath(name + "/sub"));
    WriteWav(FilePath(name + "/a.wav"), 44100, 2, 0.1);
    WriteSoundFile(FilePath(name + "/b.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, 0.1);
    WriteSoundFile(FilePath(name + "/c.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 0.1);
    WriteWav(FilePath(name + "/sub/D.WAV"), 8000, 1, 0.1);
    QFile notes(FilePath(name + "/notes.txt"));
    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("no sound here");
    return FilePath(name);
  }

  static QSet<QString> Sources(const TVelmoMain& window) {
    QSet<QString> sources;
    for (int row = 0; row < window.JobList().rowCount(); ++row) sources << window.JobList().SourcePath(row);
    return sources;
  }

  // Drags the paths onto the job list and drops them; true when the list took the drop.
  static bool Drop(TVelmoMain& window, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    return DropUrls(window, urls);
  }
  static bool DropUrls(TVelmoMain& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = window.ListView1->viewport();
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    const bool entered = enter.isAccepted();
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.isAccepted(), entered);
    if (drop.isAccepted()) EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    return drop.isAccepted();
  }

  // What a key opened: a popup (a menu) or a modal dialog, closed again right away.
  struct Opened {
    const QWidget* widget = nullptr;  // only compared: a dialog may be gone by now
    QString className;
  };
  static Opened OpenedBy(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    Opened opened;
    // A menu or dialog runs a loop of its own, in which this timer looks for it.
    QTimer::singleShot(100, [&opened] {
      QWidget* shown = QApplication::activePopupWidget();
      if (!shown) shown = QApplication::activeModalWidget();
      if (!shown) return;
      opened = {shown, QString::fromLatin1(shown->metaObject()->className())};
      shown->close();
    });
    QTest::keyClick(&window, key, modifiers);
    QTest::qWait(200);
    return opened;
  }
};

TEST_F(DesktopWindow, DroppedFilesAndFoldersBecomeRowsAsTheCommandLineAddsThem) {
  const QString folder = MixedFolder("mixed");
  const QString loose = MakeWav("loose.wav", 32000, 1, 0.1);
  const QString text = FilePath("readme.txt");
  QFile(text).open(QIODevice::WriteOnly);
  const auto window = MakeWindow();

  // Files in the order dropped; any file is taken, as the open dialog takes it.
  ASSERT_TRUE(Drop(*window, {loose, text}));
  ASSERT_EQ(window->JobList().rowCount(), 2);
  EXPECT_EQ(window->JobList().SourcePath(0), loose);
  EXPECT_EQ(window->JobList().Cell(0, BpsColumn), "32000");
  EXPECT_EQ(window->JobList().SourcePath(1), text);

  // A folder is scanned: its sound files of every format and letter case, not its text file.
  ASSERT_TRUE(Drop(*window, {folder}));
  EXPECT_EQ(Sources(*window), QSet<QString>({loose, text, folder + "/a.wav", folder + "/b.aiff",
                                             folder + "/c.flac", folder + "/sub/D.WAV"}));
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "c.flac"), BpsColumn), "48000");
  EXPECT_EQ(window->JobList().Cell(RowOf(*window, "b.aiff"), BpsColumn), "22050");
  // Again: the scan skips what is listed, a dropped file is added again.
  ASSERT_TRUE(Drop(*window, {folder, loose}));
  EXPECT_EQ(window->JobList().rowCount(), 7);

  // A drag without local files is not offered.
  EXPECT_FALSE(Drop(*window, {}));
  EXPECT_EQ(window->JobList().rowCount(), 7);
}

// A file manager sends a name that is no UTF-8 by its bytes (caf%E9.wav): the row names that very
// file, which the probe then reads.
TEST_F(DesktopWindow, ADroppedNameOfAnyBytesNamesItsFile) {
  const QString plain = MakeWav("plain.wav", 32000, 1, 0.1);
  const QByteArray latin1 = QFile::encodeName(FilePath("caf")) + "\xe9.wav";
  ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), latin1.constData()), 0);
  const auto window = MakeWindow();
  ASSERT_TRUE(DropUrls(*window, {QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(FilePath("caf"), "/") + "%E9.wav")}));
  ASSERT_EQ(window->JobList().rowCount(), 1);
  EXPECT_EQ(window->JobList().SourcePath(0), FilePath("caf") + QChar(char16_t(0xDCE9)) + ".wav");
  EXPECT_EQ(window->JobList().Cell(0, BpsColumn), "32000");
  ::unlink(latin1.constData());
}

TEST_F(DesktopWindow, DropsAreRefusedDuringARunLikeAddFiles) {
  const QString longer = MakeWav("long.wav", 44100, 2, 5.0);
  const QString later = MakeWav("later.wav", 8000, 1, 0.1);
  const QString folder = MixedFolder("mixed");
  const auto window = MakeWindow();
  window->AddJobRow(longer);
  window->EncodeAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->AddFiles->isEnabled(); }));
  ASSERT_TRUE(window->RunGoingOn());

  EXPECT_FALSE(Drop(*window, {later}));
  EXPECT_FALSE(Drop(*window, {folder}));
  EXPECT_FALSE(window->AddFolder->isEnabled());
  EXPECT_EQ(window->JobList().rowCount(), 1);

  WindowProbe(*window).StopEncodingExecute();
  ASSERT_TRUE(WaitForRunEnd(*window));
  EXPECT_TRUE(window->AddFolder->isEnabled());
  EXPECT_TRUE(Drop(*window, {later}));
  EXPECT_EQ(window->JobList().rowCount(), 2);
}

TEST_F(DesktopWindow, AddFolderScansTheChosenFolder) {
  const QString folder = MixedFolder("mixed");
  const auto window = MakeWindow();

  prompts_.folderToBrowse = QString();  // cancelled
  window->AddFolder->trigger();
  EXPECT_EQ(window->JobList().rowCount(), 0);
  ASSERT_EQ(prompts_.count("browseFolder"), 1);
  EXPECT_EQ(prompts_.calls()[0].text, "Add folder");

  prompts_.folderToBrowse = folder;
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(prompts_.count("browseFolder"), 2);
  EXPECT_EQ(Sources(*window), QSet<QString>({folder + "/a.wav", folder + "/b.aiff", folder + "/c.flac",
                                             folder + "/sub/D.WAV"}));
  EXPECT_EQ(window->JobList().rowCount(), 4);
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
  EXPECT_EQ(prompts_.count("showMessage"), 0);
}

TEST_F(DesktopWindow, MenusOpenFromAltAndTheirLetterAndFromF10) {
  const auto window = MakeWindow();
  const std::pair<Qt::Key, QMenu*> keys[] = {
      {Qt::Key_F, window->File1}, {Qt::Key_O, window->Options1}, {Qt::Key_H, window->Help1}};
  for (const auto& [key, menu] : keys)
    EXPECT_EQ(OpenedBy(*window, key, Qt::AltModifier).widget, menu) << menu->title().toStdString();
  EXPECT_EQ(OpenedBy(*window, Qt::Key_F10).widget, window->File1);
  EXPECT_EQ(OpenedBy(*window, Qt::Key_F1).className, TAbout::staticMetaObject.className());
  EXPECT_EQ(OpenedBy(*window, Qt::Key_X, Qt::AltModifier).widget, nullptr);
}

TEST_F(DesktopWindow, LeftAndRightMoveBetweenTheMenusAndEscapeClosesThem) {
  const auto window = MakeWindow();
  const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Escape};
  size_t sent = 0;
  QStringList opened;
  {
    // Every menu that opens gets the next key.
    const MenuAnswerer answerer([&](QWidget* shown) {
      opened << shown->objectName();
      if (sent < std::size(keys)) QTest::keyClick(shown, keys[sent++]);
    });
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent == std::size(keys) && !QApplication::activePopupWidget(); }, 10000));
  }
  EXPECT_EQ(opened, QStringList({"File1", "Options1", "Help1", "File1", "Help1"}));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(DesktopWindow, QuitClosesTheWindow) {
  const auto window = MakeWindow();
  ASSERT_TRUE(window->isVisible());
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(prompts_.count("askYesNo"), 0);  // nothing runs, nothing to ask
}

TEST_F(DesktopWindow, ClosingDuringARunAsksFirstAndStopsTheRunOnYes) {
  StoreValue("Jobs", "REG_DWORD", "1");  // one job after the other, so the second waits
  const QString a = MakeWav("a.wav", 44100, 2, 5.0);
  const QString b = MakeWav("b.wav", 44100, 2, 1.0);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  window->AddJobRow(b);
  window->EncodeAction->trigger();
  ASSERT_TRUE(window->RunGoingOn());

  prompts_.yesNoAnswer = false;
  EXPECT_FALSE(window->close());
  ASSERT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(prompts_.calls().back().text, "A run is going on. Stop it and quit?");
  EXPECT_TRUE(prompts_.calls().back().question) << "asked with the question icon, not as a failure";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->RunGoingOn());
  EXPECT_FALSE(WindowProbe(*window).Run->StopRequested());

  prompts_.yesNoAnswer = true;
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);  // File > Quit asks the same
  EXPECT_EQ(prompts_.count("askYesNo"), 2);
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(WaitForRunEnd(*window));
  EXPECT_FALSE(QFileInfo::exists(FilePath("b.mp3")));  // stopped before the second job
}

TEST_F(DesktopWindow, JobsFromTheCommandLineApplyToThisStartOnly) {
  StoreValue("Jobs", "REG_DWORD", "1");
  CommandLine commandLine;
  commandLine.jobs = 3;
  {
    auto window = std::make_unique<TVelmoMain>();
    window->UseCommandLine(commandLine);
    window->show();
    EXPECT_EQ(WindowProbe(*window).JobsAtOnce, 3);
    const QAction* checked = WindowProbe(*window).JobsGroup->checkedAction();
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->data().toInt(), 3);
  }
  EXPECT_EQ(ReadSetting(settings::Jobs).value_or(0), 1u);  // the stored count stays

  // A choice of the Jobs menu during that start is stored.
  {
    auto window = std::make_unique<TVelmoMain>();
    window->UseCommandLine(commandLine);
    window->show();
    for (QAction* item : WindowProbe(*window).JobsGroup->actions())
      if (item->data().toInt() == 0) item->trigger();
    EXPECT_EQ(WindowProbe(*window).JobsAtOnce, 0);
  }
  EXPECT_EQ(ReadSetting(settings::Jobs).value_or(99), 0u);
}

TEST_F(DesktopWindow, ReplayGainFromTheCommandLineAppliesToThisStartOnlyAndTheMenuChoiceIsStored) {
  CommandLine commandLine;
  commandLine.run.replayGain = true;
  {
    auto window = std::make_unique<TVelmoMain>();
    EXPECT_FALSE(window->ReplayGainAction->isChecked()) << "off when nothing is stored";
    window->UseCommandLine(commandLine);
    EXPECT_TRUE(window->ReplayGainAction->isChecked());
  }
  EXPECT_FALSE(ReadFlagSetting(settings::ReplayGain)) << "the command line's choice is not stored";

  // A click on the menu item during that start is stored, here off after on from the command line.
  {
    auto window = std::make_unique<TVelmoMain>();
    window->UseCommandLine(commandLine);
    window->ReplayGainAction->trigger();
    window->ReplayGainAction->trigger();
    EXPECT_TRUE(window->ReplayGainAction->isChecked());
  }
  EXPECT_TRUE(ReadFlagSetting(settings::ReplayGain));
  {
    auto window = std::make_unique<TVelmoMain>();
    EXPECT_TRUE(window->ReplayGainAction->isChecked());
    window->ReplayGainAction->trigger();
  }
  EXPECT_FALSE(ReadFlagSetting(settings::ReplayGain));
}

TEST_F(DesktopWindow, WithoutAStoredFolderTheHomeFolderIsSelectedAndAStoredOneIsInView) {
  {
    const auto window = MakeWindow();
    EXPECT_EQ(window->SelectedDirectory(), QDir::homePath());
  }
  // A folder deep in a tree of many folders, so that it lies far below the tree's first rows.
  QString deep = files_.path();
  for (int level = 0; level < 4; ++level) {
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(QDir(deep).mkpath(QStringLiteral("f%1").arg(i, 2, 10, QChar('0'))));
    deep += "/f29";
  }
  StoreValue("Dir", "REG_SZ", deep);
  const auto window = MakeWindow();
  ASSERT_EQ(window->SelectedDirectory(), deep);
  QTreeView* tree = WindowProbe(*window).DirectoryTreeView;
  // The folders above it are read in the background; it stays in view as they arrive.
  const auto inView = [&] {
    const QRect place = tree->visualRect(tree->currentIndex());
    return place.isValid() && tree->viewport()->rect().contains(place);
  };
  EXPECT_TRUE(QTest::qWaitFor(inView, 5000));
  QTest::qWait(300);
  EXPECT_TRUE(inView());
}

}  // namespace
}  // namespace velmo::test
