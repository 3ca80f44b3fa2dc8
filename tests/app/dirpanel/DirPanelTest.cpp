// The directory panel of the real window: its widgets, scans started by Enter in the tree or a
// double-click on the logo, the counter, and the panel's folder and width in the stored layout.
#include "tests/app/dirpanel/ScanFixtures.h"
#include "tests/app/mainwindow/WindowFixture.h"
#include "tests/support/WmaFixtures.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/QtPathNames.h"
#include "velmo/options/store/SettingsStore.h"
#include "platform/registry/Registry.h"
#include "velmo/wma/vindra.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Drives the real main window through its directory panel and reads the outcome back from the job
// list, the panel caption, the status band, the recorded prompts and the stored settings. A test
// usually lays out files below files_, stores any settings before MakeWindow, since the window
// loads them at start-up, then selects a folder and presses Enter. The rows can be read as soon as
// PressEnter returns, although events are handled while the scan runs. Folder and width are stored
// when the window is destroyed, so tests that read them back close it in an inner scope first.
// prompts_ belongs to the fixture and keeps counting across several windows of one test.
class DirectoryPanel : public WindowTest {
 protected:
  QString Folder(const QString& relative) { return MakeFolder(files_.path(), relative); }
  // The parent folder is made first; for a bare name such as "a.wav" QFileInfo gives ".", which
  // stands for the test folder itself. Different sample rates serve as fingerprints: a test can
  // tell by the rate column which file a row was read from.
  QString Wav(const QString& relative, int sampleRate, int channels = 1) {
    Folder(QFileInfo(relative).path());
    return MakeWav(relative, sampleRate, channels, 0.02);
  }
  // Holds only while the tree view shows a QFileSystemModel directly; with a proxy model in
  // between the cast would give null.
  static QFileSystemModel& Folders(TVelmoMain& window) {
    return *qobject_cast<QFileSystemModel*>(WindowProbe(window).DirectoryTreeView->model());
  }
  // Pass the folder without a trailing '/', because the last check compares it literally with what
  // the window reports. The ASSERTs leave just this helper, so after a failure here the calling
  // test still runs on.
  static void Select(TVelmoMain& window, const QString& folder) {
    const QModelIndex index = Folders(window).index(folder);
    ASSERT_TRUE(index.isValid()) << folder.toStdString();
    WindowProbe(window).DirectoryTreeView->setCurrentIndex(index);
    ASSERT_EQ(window.SelectedDirectory(), folder);
  }
  static void PressEnter(TVelmoMain& window) { QTest::keyClick(WindowProbe(window).DirectoryTreeView, Qt::Key_Return); }
  // Rebuilt from the list on each call and in row order, so that tests can check the order of
  // adding as well.
  static QStringList Sources(const TVelmoMain& window) {
    QStringList sources;
    for (int row = 0; row < window.JobList().rowCount(); ++row) sources << window.JobList().SourcePath(row);
    return sources;
  }
  // Order and duplicates are lost here; tests that must rule out a file listed twice check
  // rowCount too.
  static QSet<QString> SourceSet(const TVelmoMain& window) {
    const QStringList sources = Sources(window);
    return QSet<QString>(sources.begin(), sources.end());
  }
  // A missing row gives "(no row)" rather than an empty string, because an empty cell is a real
  // result: a WMA file whose query failed has one.
  static QString Bps(const TVelmoMain& window, const QString& source) {
    const int row = int(Sources(window).indexOf(source));
    return row < 0 ? QStringLiteral("(no row)") : window.JobList().Cell(row, BpsColumn);
  }
  // Opens the key anew on each call, and the optional must hold a key before it is dereferenced.
  std::optional<registry::Key> SettingsKey() const {
    return registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::ReadOnly);
  }
};

TEST_F(DirectoryPanel, HeaderAndFolderTreeAreLaidOutAsDesigned) {
  const QString root = Folder("tree");
  Folder("tree/sub");
  Folder("tree/.hidden");
  Wav("tree/a.wav", 8000);
  const auto window = MakeWindow();

  EXPECT_EQ(WindowProbe(*window).Panel2->objectName(), "Panel2");
  EXPECT_EQ(WindowProbe(*window).Panel2->height(), 32);
  EXPECT_EQ(WindowProbe(*window).Panel2->parentWidget(), WindowProbe(*window).DirPanel);
  EXPECT_EQ(WindowProbe(*window).DirSelectLogo->objectName(), "DirSelectLogo");
  EXPECT_EQ(WindowProbe(*window).DirSelectLogo->size(), QSize(32, 30));
  EXPECT_TRUE(WindowProbe(*window).DirSelectLogo->hasScaledContents());
  EXPECT_FALSE(WindowProbe(*window).DirSelectLogo->pixmap().isNull());
  EXPECT_EQ(window->DirPanelName->objectName(), "DirPanelName");
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
  QTreeView* tree = WindowProbe(*window).DirectoryTreeView;
  EXPECT_EQ(tree->objectName(), "DirectoryTreeView");
  EXPECT_TRUE(WindowProbe(*window).DirPanel->isAncestorOf(tree));
  EXPECT_EQ(tree->indentation(), 19);
  EXPECT_FALSE(tree->rootIsDecorated());
  EXPECT_TRUE(tree->isHeaderHidden());
  EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 233);
  // No folder stored: the tree shows and selects the user's home folder.
  EXPECT_EQ(window->SelectedDirectory(), QDir::homePath());

  // Rooted at "/", which starts open; folders only, dot-folders left out as the file dialog does.
  QFileSystemModel& folders = Folders(*window);
  // The model's invisible root has a single child, the "/" entry, so the user can climb to it in
  // the tree.
  ASSERT_EQ(folders.rowCount({}), 1);
  EXPECT_EQ(folders.filePath(folders.index(0, 0, {})), "/");
  EXPECT_TRUE(tree->isExpanded(folders.index(0, 0, {})));
  // A stored folder is opened one level at start-up, and its folders read.
  StoreValue("Dir", "REG_SZ", root);
  // This second window lives beside the first; window, tree and folders still mean the one made
  // before the folder was stored.
  const auto restored = MakeWindow();
  QFileSystemModel& restoredFolders = Folders(*restored);
  const QModelIndex treeIndex = restoredFolders.index(root);
  // QFileSystemModel reads folders in a background thread, so the rows arrive some time after the
  // window is up. The folder holds sub, .hidden and a.wav, and one row is right: the dot-folder
  // and the file are left out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return restoredFolders.rowCount(treeIndex) == 1; }));
  QTest::qWait(50);  // a file shown late would still arrive
  QStringList names;
  for (int row = 0; row < restoredFolders.rowCount(treeIndex); ++row)
    names << restoredFolders.index(row, 0, treeIndex).data().toString();
  names.sort();
  EXPECT_EQ(names, QStringList({"sub"}));
  // Column 0 holds the name and stays visible; the loop starts at 1 to cover the remaining
  // columns, here of the first window's tree.
  for (int column = 1; column < folders.columnCount(); ++column) EXPECT_TRUE(tree->isColumnHidden(column));
}

TEST_F(DirectoryPanel, RightClickSelectsAFolder) {
  const QString root = Folder("tree");
  const auto window = MakeWindow();
  Select(*window, root);
  QTreeView* tree = WindowProbe(*window).DirectoryTreeView;
  const QModelIndex slash = Folders(*window).index(QStringLiteral("/"));
  // Selecting the deep test folder may have scrolled "/" out of sight, and a click can only land
  // on a row inside the viewport. visualRect gives viewport coordinates, which is why the click
  // goes to the viewport and not to the tree itself.
  tree->scrollTo(slash);
  const QRect place = tree->visualRect(slash);
  ASSERT_TRUE(place.isValid());
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, place.center());
  EXPECT_EQ(window->SelectedDirectory(), "/");
}

TEST_F(DirectoryPanel, EnterAddsEverySoundFileOfTheFolderAndItsSubfoldersOnce) {
  const QString root = Folder("tree");
  const QString a = Wav("tree/a.wav", 44100, 2);
  const QString b = Wav("tree/B.WAV", 22050);
  const QString c = Wav("tree/sub/c.wav", 8000);
  // Dot-files and the contents of dot-folders are scanned although the tree does not show such
  // folders.
  const QString hidden = Wav("tree/.quiet.wav", 11025);
  const QString inHidden = Wav("tree/.hidden/d.Wav", 16000);
  const QString other = Wav("tree/sub/other.aiff", 32000);
  // Two files that must stay out: this one holds WAV data but its name fits no scan pattern, and
  // outside.wav lies beside the scanned folder, not below it.
  Wav("tree/sub/notes.txt", 8000);
  Wav("outside.wav", 8000);
  const auto window = MakeWindow();
  Select(*window, root);

  PressEnter(*window);

  EXPECT_EQ(SourceSet(*window), QSet<QString>({a, b, c, hidden, inHidden, other}));
  EXPECT_EQ(window->JobList().rowCount(), 6);
  const std::pair<QString, const char*> rates[] = {{a, "44100"},       {b, "22050"},        {c, "8000"},
                                                   {hidden, "11025"}, {inHidden, "16000"}, {other, "32000"}};
  for (const auto& [source, rate] : rates) EXPECT_EQ(Bps(*window, source), rate) << source.toStdString();
  const int row = int(Sources(*window).indexOf(c));
  EXPECT_EQ(window->JobList().Cell(row, NameColumn), "c.wav");
  EXPECT_EQ(window->JobList().Cell(row, PathColumn), root + "/sub/");
  EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn), root + "/sub/c.mp3");
  EXPECT_EQ(window->JobList().Cell(row, ProgressColumn), "0%");
  // Every row of the scan remembers the folder scanned as its root.
  for (int r = 0; r < window->JobList().rowCount(); ++r) EXPECT_EQ(window->JobList().RootFolder(r), root);
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
  EXPECT_FALSE(WindowProbe(*window).ScanGoingOn());
  EXPECT_TRUE(window->ListView1->updatesEnabled());
  EXPECT_EQ(prompts_.calls().size(), 0u);

  // Again: everything is listed already.
  PressEnter(*window);
  // The count is checked rather than the set, since a set would hide rows added twice.
  EXPECT_EQ(window->JobList().rowCount(), 6);
  // A subfolder adds only what is new there.
  Wav("tree/sub/new.wav", 8000);
  Select(*window, root + "/sub");
  PressEnter(*window);
  // Of the three files in sub, c.wav and other.aiff are rows already, so 6 + 1 = 7. The new row
  // goes to the end, index 6, and carries the folder of this second scan as its root while the
  // older rows keep theirs.
  EXPECT_EQ(window->JobList().rowCount(), 7);
  EXPECT_EQ(window->JobList().SourcePath(6), root + "/sub/new.wav");
  EXPECT_EQ(window->JobList().RootFolder(6), root + "/sub");
}

// The window's scan writes its MP3s beside their sources: it leaves MP3 files out, and says so in
// the status band in words of their own, never as files of no audio.
TEST_F(DirectoryPanel, AScanLeavesMp3FilesOutAndSaysSo) {
  const QString root = Folder("album");
  Wav("album/01.wav", 44100);
  // One name has its extension in capitals and lies a level deeper, so the count of 2 also proves
  // that letter case and subfolders are covered. Real MP3 data is made with ffmpeg, which must be
  // installed for this test.
  for (const char* name : {"album/01.mp3", "album/old/02.MP3"}) {
    QDir().mkpath(QFileInfo(files_.filePath(name)).path());
    ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.3", "-f", "mp3",
                                          files_.filePath(name)}),
              0);
  }
  const auto window = MakeWindow();
  Select(*window, root);
  PressEnter(*window);
  // Pending events are run first, so that the status band is read after any update that was still
  // queued.
  QCoreApplication::processEvents();
  EXPECT_EQ(window->JobList().rowCount(), 1);
  const QString band = WindowProbe(*window).ListSummaryLabel->text();
  EXPECT_TRUE(band.endsWith("2 MP3 files left out")) << band.toStdString();
  EXPECT_FALSE(band.contains("not audio")) << band.toStdString();
}

// What a scan passes over and no reader takes is counted in the status band; a file of another
// name that holds audio is not (here a WAV named .txt).
TEST_F(DirectoryPanel, AScanTellsHowManyFilesItLeftOutAsNoAudio) {
  const QString root = Folder("album");
  Wav("album/01.wav", 44100);
  Wav("album/sub/02.wav", 44100);
  Wav("album/sub/audio.txt", 8000);
  // These three hold plain text and make up the count of 3 expected below. audio.txt is the fourth
  // file without a row, but it holds audio and is therefore not counted.
  for (const char* name : {"album/cover.jpg", "album/notes.txt", "album/sub/booklet.pdf"}) {
    QFile file(files_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no sound here\n");
  }
  const auto window = MakeWindow();
  Select(*window, root);
  PressEnter(*window);
  QCoreApplication::processEvents();
  // The two .wav files; audio.txt is neither a row nor part of the count.
  EXPECT_EQ(window->JobList().rowCount(), 2);
  EXPECT_TRUE(WindowProbe(*window).ListSummaryLabel->text().endsWith("3 files are not audio"))
      << WindowProbe(*window).ListSummaryLabel->text().toStdString();

  // A scan that leaves nothing out says nothing of it.
  Select(*window, root + "/sub");
  // With the booklet gone, sub holds 02.wav, which is listed already, and audio.txt, which has
  // audio. Nothing is left to count, so the text of the first scan must have been replaced, not
  // kept.
  QFile::remove(files_.filePath("album/sub/booklet.pdf"));
  PressEnter(*window);
  QCoreApplication::processEvents();
  EXPECT_FALSE(WindowProbe(*window).ListSummaryLabel->text().contains("not audio"))
      << WindowProbe(*window).ListSummaryLabel->text().toStdString();
}

// Two names that differ only in letter case are two files: both become rows, each once.
TEST_F(DirectoryPanel, NamesThatDifferOnlyInLetterCaseAreTwoFiles) {
  const QString root = Folder("tree");
  // Needs a file system that tells letter case apart; elsewhere the second file would overwrite
  // the first.
  const QString lower = Wav("tree/take.wav", 8000);
  const QString upper = Wav("tree/Take.wav", 22050);
  const auto window = MakeWindow();
  Select(*window, root);
  PressEnter(*window);
  // The second Enter tests the check for listed files: a comparison that ignored case could pass
  // the first scan and still confuse the two names here.
  PressEnter(*window);
  EXPECT_EQ(SourceSet(*window), QSet<QString>({lower, upper}));
  EXPECT_EQ(window->JobList().rowCount(), 2);
}

TEST_F(DirectoryPanel, DoubleClickOnTheLogoScansLikeEnter) {
  const QString root = Folder("tree");
  const QString a = Wav("tree/a.wav", 8000);
  const auto window = MakeWindow();
  Select(*window, root);
  QTest::mouseDClick(WindowProbe(*window).DirSelectLogo, Qt::LeftButton);
  EXPECT_EQ(Sources(*window), QStringList({a}));
  // Repeated to show that the logo goes through the same check for listed files as Enter.
  QTest::mouseDClick(WindowProbe(*window).DirSelectLogo, Qt::LeftButton);
  EXPECT_EQ(Sources(*window), QStringList({a}));
}

TEST_F(DirectoryPanel, OtherKeysInTheTreeScanNothing) {
  const QString root = Folder("tree");
  Wav("tree/a.wav", 8000);
  const auto window = MakeWindow();
  Select(*window, root);
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape}) QTest::keyClick(WindowProbe(*window).DirectoryTreeView, key);
  EXPECT_EQ(window->JobList().rowCount(), 0);
  // Calls the handler directly with a carriage return, character 13. The row it adds proves that
  // the folder had something to find, so the zero above comes from the keys and not from an empty
  // scan.
  WindowProbe(*window).DirectoryTreeViewKeyPress(QChar(13));
  EXPECT_EQ(window->JobList().rowCount(), 1);
}

TEST_F(DirectoryPanel, FilesAlreadyAddedThroughTheDialogAreSkipped) {
  const QString root = Folder("tree");
  const QString a = Wav("tree/a.wav", 8000);
  const QString b = Wav("tree/b.wav", 8000);
  const auto window = MakeWindow();
  // Added by the dialog first, a.wav takes row 0; the scan then leaves it there and appends b.wav
  // alone.
  AddFilesThroughDialog(*window, {a});
  Select(*window, root);
  PressEnter(*window);
  EXPECT_EQ(Sources(*window), QStringList({a, b}));
}

TEST_F(DirectoryPanel, AFolderNamedLikeAWavFileIsCollectedWithTheProbesMessage) {
  const QString root = Folder("tree");
  const QString folder = Folder("tree/take.wav");
  const QString inside = Wav("tree/take.wav/inside.wav", 8000);
  const auto window = MakeWindow();
  Select(*window, root);
  PressEnter(*window);
  EXPECT_EQ(Sources(*window), QStringList({inside, folder}));  // its contents come first
  ASSERT_EQ(prompts_.count("showMessage"), 1);
  EXPECT_EQ(prompts_.calls().front().text, "Unknown file format of file " + folder);
  // A file that no reader could identify shows "0" as its rate, unlike a failed WMA query, which
  // leaves the cell empty.
  EXPECT_EQ(Bps(*window, folder), "0");
}

TEST_F(DirectoryPanel, WmaFilesCountOnlyWithWmaSupport) {
  const QString root = Folder("tree");
  const QString wav = Wav("tree/a.wav", 8000);
  const QString lower = root + "/x.wma";
  const QString upper = root + "/sub/Y.WMA";
  // QFile::copy does not create missing folders, so sub must exist before Y.WMA is copied into it.
  Folder("tree/sub");
  ASSERT_TRUE(QFile::copy(ToneWma(22050, 1, 0.5), lower));
  ASSERT_TRUE(QFile::copy(ToneWma(32000, 2, 0.5), upper));
  {
    // This half has to come first: once the library is bound it stays bound for the process, and a
    // window without WMA support could no longer be made.
    SCOPED_TRACE("without WMA support");
    const auto window = MakeWindow();
    ASSERT_FALSE(WindowProbe(*window).WmaSupported);
    Select(*window, root);
    PressEnter(*window);
    EXPECT_EQ(Sources(*window), QStringList({wav}));
  }
  {
    SCOPED_TRACE("with WMA support");
    // Bound for the rest of the process, as the program binds it; ctest runs each case alone.
    ASSERT_TRUE(BindVindraFrom(BinDir())) << WmaUnavailableReason().toStdString();
    const auto window = MakeWindow();
    ASSERT_TRUE(WindowProbe(*window).WmaSupported);
    Select(*window, root);
    PressEnter(*window);
    EXPECT_EQ(SourceSet(*window), QSet<QString>({wav, lower, upper}));
    EXPECT_EQ(Bps(*window, lower), "22050");
    EXPECT_EQ(Bps(*window, upper), "32000");
    EXPECT_EQ(Bps(*window, wav), "8000");
    // Counts the prompts of both halves, so skipping the WMA files in the first one must have been
    // silent too.
    EXPECT_EQ(prompts_.calls().size(), 0u);
  }
}

TEST_F(DirectoryPanel, AFailedWmaQueryIsReportedByNameAndTheAddingGoesOn) {
  const QString root = Folder("tree");
  // The name sorts ahead of later.wav, so the good file is the one that comes after the failure
  // and shows whether the adding goes on.
  QFile broken(root + "/broken.wma");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not an ASF file");
  broken.close();
  const QString wav = Wav("tree/later.wav", 8000);
  ASSERT_TRUE(BindVindraFrom(BinDir()));
  const auto window = MakeWindow();
  Select(*window, root);
  PressEnter(*window);
  // The row stays without its rate; the failure goes to the report; the next file is added.
  EXPECT_EQ(SourceSet(*window), QSet<QString>({root + "/broken.wma", wav}));
  EXPECT_EQ(Bps(*window, root + "/broken.wma"), "");
  EXPECT_EQ(Bps(*window, wav), "8000");
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_TRUE(Log().startsWith(root + "/broken.wma: EOleSysError: ")) << Log().toStdString();
  // The failure must not skip the tidying up after a scan: the caption is back, the scan flag is
  // cleared and the list repaints again.
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
  EXPECT_FALSE(WindowProbe(*window).ScanGoingOn());
  EXPECT_TRUE(window->ListView1->updatesEnabled());
}

TEST_F(DirectoryPanel, TheCounterShowsWhileScanningAndTheCaptionComesBack) {
  struct Case {
    const char* name;
    QString prefix;
  };
  const Case cases[] = {{"no language file: only a colon, a blank and the count", ""},
                        {"translated prefix", "Scanning"}};
  const QString root = Folder("tree");
  QStringList wavs;
  for (const char* name : {"a.wav", "sub/b.wav", "sub/c.WAV", "d.wav"}) wavs << Wav(QStringLiteral("tree/") + name, 8000);
  // Its name ends in .wav, so it counts as the fifth find after the four files. It cannot be read
  // as audio, and that brings up a message while rows are being added.
  const QString take = Folder("tree/take.wav");  // its probe message shows what the caption says then
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = MakeWindow();
    WindowProbe(*window).ScanningText = c.prefix;
    Select(*window, root);
    QString captionAtMessage;
    // Reads the caption at the moment of the prompt. The lambda refers to this round's window and
    // string, so it is taken out again below before both go out of scope.
    prompts_.onCall = [&](const RecordingPrompts::Call&) { captionAtMessage = window->DirPanelName->text(); };
    LabelWatch watch(window->DirPanelName);

    PressEnter(*window);

    prompts_.onCall = nullptr;
    // The prefix affects just the running count, for example ": 5" or "Scanning: 5"; the resting
    // caption is the same in both cases.
    EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
    // While files were found the caption counted them, one by one.
    std::vector<int> counts;
    for (const QString& text : watch.texts) counts.push_back(CounterValue(text, c.prefix));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5})) << watch.texts.join(" | ").toStdString();
    // Rows are added after the walk, under the last count.
    EXPECT_EQ(captionAtMessage, c.prefix + ": 5");
    EXPECT_EQ(window->JobList().rowCount(), 5);
  }
}

TEST_F(DirectoryPanel, ASecondScanWhileOneRunsIsRefused) {
  const QString root = Folder("tree");
  for (int i = 0; i < 6; ++i) Wav(QStringLiteral("tree/s%1/f.wav").arg(i), 8000);
  const auto window = MakeWindow();
  Select(*window, root);
  LabelWatch watch(window->DirPanelName);
  // Enter again while files are being found, and again once the first row is in.
  int pressedWhileFinding = 0;
  QTimer finding;
  // An interval of 0 fires whenever events are handled. During the scan that happens inside the
  // outer PressEnter, which is how a second Enter can arrive before the first has returned.
  finding.setInterval(0);
  QObject::connect(&finding, &QTimer::timeout, [&] {
    // A running scan with an empty list means files are still being found. Three presses at most,
    // so the timer does not flood the scan.
    if (WindowProbe(*window).ScanGoingOn() && window->JobList().rowCount() == 0 && pressedWhileFinding < 3) {
      ++pressedWhileFinding;
      PressEnter(*window);
    }
  });
  finding.start();
  bool pressedWhileAdding = false;
  QObject::connect(&window->JobList(), &QAbstractItemModel::rowsInserted, [&] {
    if (pressedWhileAdding) return;
    pressedWhileAdding = true;
    // rowsInserted is emitted in the middle of the insertion; the zero timer puts the key press
    // off until the scan next handles events, with the row fully in place.
    QTimer::singleShot(0, window.get(), [&] {
      EXPECT_TRUE(WindowProbe(*window).ScanGoingOn());
      PressEnter(*window);
    });
  });

  PressEnter(*window);
  finding.stop();

  // Without these two checks the test would also pass if no key press had ever reached the running
  // scan.
  EXPECT_GT(pressedWhileFinding, 0);
  EXPECT_TRUE(pressedWhileAdding);
  EXPECT_EQ(window->JobList().rowCount(), 6);
  EXPECT_EQ(SourceSet(*window).size(), 6);
  // One count from 1 to 6: no scan started over inside it.
  std::vector<int> counts;
  for (const QString& text : watch.texts) counts.push_back(CounterValue(text, ""));
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6})) << watch.texts.join(" | ").toStdString();
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
}

TEST_F(DirectoryPanel, WithoutASelectedFolderNothingIsScanned) {
  Wav("a.wav", 8000);
  const auto window = MakeWindow();
  // Selects a folder that does hold a.wav, so an empty list later on cannot be put down to an
  // empty folder.
  Select(*window, files_.path());
  // clearSelection leaves the tree's current index where it was, so this also shows that the
  // window goes by the selection and not by the current item.
  WindowProbe(*window).DirectoryTreeView->selectionModel()->clearSelection();
  ASSERT_TRUE(window->SelectedDirectory().isEmpty());
  PressEnter(*window);
  QTest::mouseDClick(WindowProbe(*window).DirSelectLogo, Qt::LeftButton);
  EXPECT_EQ(window->JobList().rowCount(), 0);
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
  EXPECT_EQ(prompts_.calls().size(), 0u);
}

TEST_F(DirectoryPanel, AnUnreadableSubfolderContributesNothing) {
  const QString root = Folder("tree");
  const QString a = Wav("tree/a.wav", 8000);
  const QString z = Wav("tree/z/z.wav", 8000);
  Wav("tree/closed/inside.wav", 8000);
  const QByteArray closed = QFile::encodeName(root + "/closed");
  ASSERT_EQ(chmod(closed.constData(), 0), 0);
  const auto window = MakeWindow();
  Select(*window, root);
  {
    // Mode 0 does not stop a process that may override file permissions, such as root. The guard
    // gives that up for the scan alone, and active() confirms that it took effect.
    const WithoutFileOverride asUser;
    ASSERT_TRUE(asUser.active());
    PressEnter(*window);
  }
  // Permissions are restored so that the folder can be entered and removed when the test cleans
  // up.
  chmod(closed.constData(), 0700);
  EXPECT_EQ(SourceSet(*window), QSet<QString>({a, z}));
  EXPECT_EQ(prompts_.calls().size(), 0u);
}

TEST_F(DirectoryPanel, StoredFolderAndWidthAreRestoredAndSaved) {
  const QString root = Folder("tree");
  const QString sub = Folder("tree/sub");
  Folder("tree/sub/inner");
  // Stored with a trailing '/', yet the window reports the folder without it.
  StoreValue("Dir", "REG_SZ", sub + "/");
  StoreValue("DPWidth", "REG_DWORD", "180");
  {
    const auto window = MakeWindow();
    EXPECT_EQ(window->SelectedDirectory(), sub);
    QFileSystemModel& folders = Folders(*window);
    EXPECT_TRUE(WindowProbe(*window).DirectoryTreeView->isExpanded(folders.index(sub)));  // one level opened
    // The parent must be open too, or the selected folder would not be visible; inner stays closed
    // because just one level is opened.
    EXPECT_TRUE(WindowProbe(*window).DirectoryTreeView->isExpanded(folders.index(root)));
    EXPECT_FALSE(WindowProbe(*window).DirectoryTreeView->isExpanded(folders.index(sub + "/inner")));
    EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 180);
    EXPECT_EQ(prompts_.calls().size(), 0u);
    Select(*window, root);
  }
  ASSERT_TRUE(SettingsKey());
  // The window was destroyed at the end of the block above, and its last selection, root, has
  // replaced the folder stored at the start.
  EXPECT_EQ(SettingsKey()->readString("Dir"), root);
  EXPECT_EQ(SettingsKey()->readInteger("DPWidth"), 180u);

  // Nothing selected at exit: an empty folder is stored.
  {
    const auto window = MakeWindow();
    WindowProbe(*window).DirectoryTreeView->selectionModel()->clearSelection();
  }
  EXPECT_EQ(SettingsKey()->readString("Dir"), "");
}

TEST_F(DirectoryPanel, StoredFolderThatIsNotAnAbsolutePathIsNotApplied) {
  StoreValue("Dir", "REG_SZ", "tree/sub");
  StoreValue("DPWidth", "REG_DWORD", "150");
  const auto window = MakeWindow();
  EXPECT_EQ(window->SelectedDirectory(), QDir::homePath());  // as if none were stored
  // Unlike a missing folder, a relative path does not end the load: the width stored beside it
  // still applies, and no prompt appears.
  EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 150);
  EXPECT_EQ(prompts_.calls().size(), 0u);
}

TEST_F(DirectoryPanel, StoredFolderThatIsGoneIsReportedAndEndsTheLoad) {
  const QString gone = files_.path() + "/gone/away";
  const QString file = Wav("plain.wav", 8000);
  struct Case {
    const char* name;
    QString dir;
  };
  for (const Case& c : {Case{"missing folder", gone}, Case{"a file, not a folder", file}}) {
    SCOPED_TRACE(c.name);
    // Both values are stored anew in each round, because closing the window overwrites them; the
    // folder, for one, is empty after the first round.
    StoreValue("Dir", "REG_SZ", c.dir);
    StoreValue("DPWidth", "REG_DWORD", "150");
    // The recorder keeps its calls from round to round, so one new prompt is measured against the
    // count so far.
    const int before = prompts_.count("askYesNo");
    {
      const auto window = MakeWindow();
      EXPECT_EQ(prompts_.count("askYesNo"), before + 1);
      EXPECT_TRUE(window->SelectedDirectory().isEmpty());
      EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 233);  // the rest of the load was skipped
    }
    EXPECT_TRUE(Log().contains(c.dir));
    // No folder was selected when the window closed, so the missing path is replaced by an empty
    // one.
    EXPECT_EQ(SettingsKey()->readString("Dir"), "");
  }
}

TEST_F(DirectoryPanel, F4HidesAndShowsThePanelWithItsTree) {
  const auto window = MakeWindow();
  // The key is sent to the job list, outside the panel, so F4 must work without the focus in the
  // tree.
  QTest::keyClick(window->ListView1, Qt::Key_F4);
  EXPECT_FALSE(window->ToggleDirPanel->isChecked());
  EXPECT_FALSE(WindowProbe(*window).DirPanel->isVisible());
  EXPECT_FALSE(WindowProbe(*window).DirSplitter->isVisible());
  EXPECT_FALSE(WindowProbe(*window).DirectoryTreeView->isVisible());
  QTest::keyClick(window->ListView1, Qt::Key_F4);
  EXPECT_TRUE(window->ToggleDirPanel->isChecked());
  EXPECT_TRUE(WindowProbe(*window).DirPanel->isVisible());
  EXPECT_TRUE(WindowProbe(*window).DirSplitter->isVisible());
  EXPECT_TRUE(WindowProbe(*window).DirectoryTreeView->isVisible());
  EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 233);
}

}  // namespace
}  // namespace velmo::test

namespace velmo::test {
namespace {

// Folders and files whose names are no UTF-8: Qt's file dialogs read them with U+FFFD, and the
// window finds the exact names again, or says why it cannot.
class NamesQtMisreads : public DirectoryPanel {
 protected:
  void TearDown() override {
    // Emptied before the base class tears down, because names with such bytes do not survive Qt's
    // decoding and a clean-up by Qt's names could miss them.
    RemoveContentsOf(files_.path());
    DirectoryPanel::TearDown();
  }
  // Joins raw bytes and decodes nothing, so what the test writes is exactly what reaches the
  // system calls.
  QByteArray Bytes(const char* relative) const { return PathBytes(files_.path()) + '/' + relative; }
  void MakeFolderOfBytes(const char* relative) const {
    ASSERT_EQ(::mkdir(Bytes(relative).constData(), 0755), 0) << relative;
  }
  void MakeWavOfBytes(const char* relative) {
    // MakeWav takes a QString, which is no way to hand over these bytes, so the file is written
    // under a plain name and renamed by bytes. The target folder must exist already; the plain
    // name is free again for the next call.
    const QString plain = MakeWav("plain.wav", 22050, 1, 0.05);
    ASSERT_EQ(::rename(PathBytes(plain).constData(), Bytes(relative).constData()), 0) << relative;
  }
  // Qt's name of a path of these bytes.
  QString QtName(const char* relative) const { return QString::fromUtf8(Bytes(relative)); }
};

// Each dialog that hands in Qt's name of a folder or file gives the row of the file's exact bytes,
// and its MP3 lands beside it under the exact folder.
TEST_F(NamesQtMisreads, EachWayInGivesTheRowOfTheExactBytesAndItsMp3) {
  // A \x escape swallows every hex digit that follows it. The names here go on with '/', 't' or
  // '.', none of which is one; a letter from a to f would need the literal split in two.
  MakeFolderOfBytes("caf\xe9");
  MakeWavOfBytes("caf\xe9/\xe8t\xe9.wav");
  // The exact name, which the row must carry, as opposed to QtName, which is what the dialogs hand
  // in.
  const QString source = PathFromBytes(Bytes("caf\xe9/\xe8t\xe9.wav"));
  const std::pair<const char*, std::function<void(TVelmoMain&)>> ways[] = {
      {"Add folder dialog",
       [&](TVelmoMain& window) {
         prompts_.folderToBrowse = QtName("caf\xe9");
         window.AddFolder->trigger();
       }},
      {"open dialog", [&](TVelmoMain& window) { AddFilesThroughDialog(window, {QtName("caf\xe9/\xe8t\xe9.wav")}); }},
  };
  for (const auto& [way, add] : ways) {
    SCOPED_TRACE(way);
    const auto window = MakeWindow();
    // A fatal failure inside add would leave just that function; the wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(add(*window));
    ASSERT_EQ(Sources(*window), QStringList({source}));
    EXPECT_EQ(Bps(*window, source), "22050");
    ASSERT_TRUE(EncodeAndWait(*window));
    const QString mp3 = window->JobList().Cell(0, ResultPathColumn);
    EXPECT_EQ(PathBytes(mp3), Bytes("caf\xe9/\xe8t\xe9.mp3"));
    struct stat status {};
    // Asks the file system by bytes, past any decoding by Qt. The MP3 is deleted at the end of
    // each round, so the second way in cannot pass on the first one's output.
    EXPECT_EQ(::stat(Bytes("caf\xe9/\xe8t\xe9.mp3").constData(), &status), 0);
    EXPECT_GT(status.st_size, 0);
    ::unlink(Bytes("caf\xe9/\xe8t\xe9.mp3").constData());
  }
  EXPECT_EQ(prompts_.count("showMessage"), 0);
}

// Two folders whose names Qt reads alike: nothing in either is taken, and each message names what
// was chosen and both candidates.
TEST_F(NamesQtMisreads, FoldersThatReadAlikeAddNothingAndSaySo) {
  // Neither 0xE9 nor 0xE8 is valid UTF-8 at this place, so each is read as U+FFFD and both folders
  // get the same name in Qt.
  MakeFolderOfBytes("x\xe9");
  MakeFolderOfBytes("x\xe8");
  MakeWavOfBytes("x\xe9/one.wav");
  MakeWavOfBytes("x\xe8/two.wav");
  const auto window = MakeWindow();
  prompts_.folderToBrowse = QtName("x\xe9");
  window->AddFolder->trigger();
  // The file name itself is plain and exists in one folder only, but it is still refused, since
  // the folder part of its path fits both.
  AddFilesThroughDialog(*window, {QtName("x\xe9/one.wav")});

  EXPECT_EQ(window->JobList().rowCount(), 0);
  // Candidates are listed with their bytes escaped, E8 before E9, although the folder with E9 was
  // made first.
  const QString candidates = QStringLiteral("x\\xE8, x\\xE9");
  QStringList told;
  for (const RecordingPrompts::Call& call : prompts_.calls())
    if (call.kind == "showMessage") told << call.text;
  // One message for each way in, in the order tried: what was chosen fills the first place of the
  // text, the candidates the second.
  EXPECT_EQ(told, QStringList({QtPathTexts{}.ambiguous.arg(QtName("x\xe9"), candidates),
                               QtPathTexts{}.ambiguous.arg(QtName("x\xe9/one.wav"), candidates)}));
}

}  // namespace
}  // namespace velmo::test
