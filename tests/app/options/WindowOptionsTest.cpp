// The options dialog through the real main window: opened by the "Encoder options..." action and by
// the job list's context menu, its confirmed choices written into the selected rows and the
// template, and the rows then encoded with them.
#include "tests/app/mainwindow/WindowFixture.h"
#include "tests/app/options/DialogDriver.h"

#include "tests/support/Mp3Inspect.h"
#include "tests/support/WmaFixtures.h"
#include "velmo/options/store/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <cstring>

namespace velmo::test {
namespace {

// Comparing all bytes catches a change in any field, including those no test names. Padding counts
// too, so records with equal fields may still differ unless one was copied from the other.
bool SameRecord(const EncoderSettings& a, const EncoderSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first audio stream's channels and bit rate as ffprobe reads them.
struct StreamInfo {
  // Stays at -1 when ffprobe fails or prints no such line, so a check against a real channel count
  // or bit rate then fails.
  int channels = -1;
  int bitRate = -1;
};

// Asks ffprobe for plain key=value lines such as "channels=1" and "bit_rate=192000". Both keys
// with their equals sign are nine characters long, so mid(9) leaves the number in either case. If
// ffprobe fails, the untouched -1 values go back.
StreamInfo ProbeStream(const QString& path) {
  QByteArray out;
  StreamInfo info;
  if (RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=channels,bit_rate", "-of", "default=noprint_wrappers=1", path},
                 &out) != 0)
    return info;
  for (const QByteArray& line : out.split('\n')) {
    if (line.startsWith("channels=")) info.channels = line.mid(9).trimmed().toInt();
    if (line.startsWith("bit_rate=")) info.bitRate = line.mid(9).trimmed().toInt();
  }
  return info;
}

// Shared ground for the dialog tests: stored settings that differ from the choices made later, a
// destination folder, and helpers that select rows and work the dialog like a user. Tests arm a
// DialogDriver first and then open the dialog, because the opening call returns only once the
// dialog has closed.
class WindowOptions : public WindowTest {
 protected:
  // The base set-up runs first, and the values are stored before a test makes its window, so that
  // the window starts from them.
  void SetUp() override {
    WindowTest::SetUp();
    // Rows start from stored choices that differ from every one the tests make: VBR 96 to 256 at
    // quality 7, "Voice", "Join stereo".
    StoreValue("EnableVBR", "REG_DWORD", "1");
    // The stored numbers are codes, not rates: 9 stands for 96 kbit/s and 15 for 256, which the
    // first test finds again in dwMaxBitrate.
    StoreValue("MinBitrate", "REG_DWORD", "9");
    StoreValue("MaxBitrate", "REG_DWORD", "15");
    StoreValue("VBRQuality", "REG_DWORD", "7");
    // Code 3 arrives in the records as LQP_VOICE, and the SMode value 1 below as
    // BE_MP3_MODE_JSTEREO; tests rely on both as the state before a change.
    StoreValue("Quality", "REG_DWORD", "3");
    StoreValue("SMode", "REG_DWORD", "1");
    // A fatal failure during set-up makes GoogleTest skip the test body, so no test runs without
    // this folder.
    ASSERT_TRUE(QDir(files_.path()).mkdir("out"));
    outDir_ = FilePath("out");
  }

  // The window with a.wav, b.wav and c.wav (stereo, 44.1 kHz) added through the open dialog.
  std::unique_ptr<TVelmoMain> WindowWithThreeRows() {
    // Makes the files in the test's folder on every call, so a test may call it repeatedly and
    // gets a new window with the same three names each time.
    auto window = MakeWindow();
    AddFilesThroughDialog(*window, {MakeWav("a.wav", 44100, 2, 2.0), MakeWav("b.wav", 44100, 2, 2.0),
                                    MakeWav("c.wav", 44100, 2, 2.0)});
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(window->JobList().rowCount(), 3);
    return window;
  }

  // Clicks the first row, Ctrl-clicks the others.
  static void SelectByClicks(TVelmoMain& window, const QList<int>& rows) {
    // visualRect gives viewport coordinates, and the viewport is the widget that receives an item
    // view's mouse events, so the clicks go there and not to the view.
    QWidget* viewport = window.ListView1->viewport();
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QRect cell = window.ListView1->visualRect(window.JobList().index(rows[i], NameColumn));
      // The plain first click replaces any earlier selection, and each Ctrl-click toggles one more
      // row. A row listed twice would be switched off again and fail the check below.
      QTest::mouseClick(viewport, Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                        cell.center());
    }
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // SelectedRows is expected in ascending order whatever the order of the clicks, hence the
    // sorted copy. A failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(WindowProbe(window).SelectedRows(), sorted);
  }

  // A right click on a cell of the list, delivered through the window as the platform delivers it.
  static void RightClick(TVelmoMain& window, int row, int column) {
    // A click sent straight to a widget produces no context menu event; sent to the QWindow, it
    // passes through Qt's own delivery, which does. That is why the cell's centre is first mapped
    // to window coordinates. The call returns after the dialog it opened has closed.
    const QRect cell = window.ListView1->visualRect(window.JobList().index(row, column));
    const QPoint inWindow = window.ListView1->viewport()->mapTo(&window, cell.center());
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, inWindow);
  }

  // The point where a dialog opened by RightClick on the same cell is expected to have its top
  // left corner.
  static QPoint GlobalCellCentre(const TVelmoMain& window, int row, int column) {
    const QRect cell = window.ListView1->visualRect(window.JobList().index(row, column));
    return window.ListView1->viewport()->mapToGlobal(cell.center());
  }

  // CBR 192 kbit/s, "Mono", "High", into outDir_ through the folder browser, then OK.
  void ChooseCbr192MonoHighIntoOut(TProperties& dialog) {
    // The recording prompts answer the folder browser with this value, so it has to be set before
    // the browse button is clicked. The stored settings open the dialog on the VBR page, so CBR is
    // chosen first and its bit rate after it.
    prompts_.folderToBrowse = outDir_;
    Choose(dialog.EncodeType, "CBR");
    Choose(dialog.BitrateValue, "192Kbps");
    Choose(dialog.QualityValue, "High");
    // Index 2 is "Mono"; the tests find BE_MP3_MODE_MONO in the records afterwards.
    ClickMode(dialog, 2);
    ClickFolderBrowse(dialog);
    // On failure the helper returns before OK. The driver then cancels the dialog, so the rows
    // keep their settings, and driver.ran() is still true.
    ASSERT_EQ(dialog.DestinationDirectory->text(), outDir_);
    ClickOk(dialog);
  }

  // Read when the helper runs, so a test can point it elsewhere before the dialog opens.
  QString outDir_;
};

// Follows one OK through all the places it reaches: the selected rows, the template, a row added
// later and the stored settings of the next window. The unselected row c is the counter-check.
TEST_F(WindowOptions, OkWritesTheChoicesIntoTheSelectedRowsTheTemplateAndLaterRows) {
  auto window = WindowWithThreeRows();
  // Rows are looked up by name, so the test does not depend on the order in which the list took
  // the files.
  const int a = RowOf(*window, "a.wav"), b = RowOf(*window, "b.wav"), c = RowOf(*window, "c.wav");
  const EncoderSettings before = window->JobList().Settings(a);
  // Makes sure the rows really start from other values; without this, the checks after OK could
  // pass although nothing had changed.
  ASSERT_EQ(before.bEnableVBR, kRecordTrue);
  ASSERT_EQ(before.dwMaxBitrate, 256u);
  ASSERT_EQ(before.nPreset, LQP_VOICE);
  const EncoderSettings cBefore = window->JobList().Settings(c);
  const QString cResultPath = window->JobList().Cell(c, ResultPathColumn);
  SelectByClicks(*window, {a, b});

  // The driver must exist before the action is triggered. The trigger blocks while the dialog is
  // open, the driver's step runs inside that time, and ran() can be asked as soon as the trigger
  // returns.
  DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) {
    // The stored VBR choice opens the VBR page.
    EXPECT_EQ(d.EncodeType->currentIndex(), 1);
    ChooseCbr192MonoHighIntoOut(d);
  });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(driver.ran());

  // The dialog opened for the two rows, on the first selected row's folder.
  EXPECT_EQ(driver.titleAtShow, "Properties: 2 files");
  EXPECT_EQ(driver.destinationAtShow, files_.path() + "/");
  ASSERT_EQ(prompts_.count("browseFolder"), 1);
  // The browser was asked with the folder the destination field was showing, which is the folder
  // of the first selected row, with its closing slash.
  EXPECT_EQ(prompts_.calls().back().caption, files_.path() + "/");

  for (const int row : {a, b}) {
    const QString name = window->JobList().Cell(row, NameColumn);
    SCOPED_TRACE(name.toStdString());
    const EncoderSettings& s = window->JobList().Settings(row);
    EXPECT_EQ(s.dwBitrate, 192u);
    EXPECT_EQ(s.nMode, BE_MP3_MODE_MONO);
    // Together the two checks tie the list entry "High" to place 1 of QualityTable and that place
    // to LQP_HIGH, so reordering the table fails here.
    EXPECT_EQ(s.nPreset, QualityTable[1]);
    EXPECT_EQ(s.nPreset, LQP_HIGH);
    EXPECT_EQ(s.bEnableVBR, 0);
    EXPECT_EQ(s.bWriteVBRHeader, 0);
    // Choosing CBR switches VBR off but leaves its limit and quality in the record as they were,
    // so 256 stays in dwMaxBitrate next to a bit rate of 192.
    EXPECT_EQ(s.dwMaxBitrate, before.dwMaxBitrate);
    EXPECT_EQ(s.nVBRQuality, before.nVBRQuality);
    EXPECT_EQ(s.dwSampleRate, before.dwSampleRate);
    // For "a.wav" the complete base name is "a", which gives out/a.mp3.
    EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn),
              outDir_ + "/" + QFileInfo(name).completeBaseName() + ".mp3");
    // Only the destination cell moves.
    EXPECT_EQ(window->JobList().Cell(row, PathColumn), files_.path() + "/");
    EXPECT_EQ(window->JobList().Cell(row, ProgressColumn), "0%");
    EXPECT_EQ(window->JobList().Cell(row, BpsColumn), "44100");
  }
  // Row c was not selected, so its whole record has to be unchanged, byte for byte.
  EXPECT_TRUE(SameRecord(window->JobList().Settings(c), cBefore));
  EXPECT_EQ(window->JobList().Cell(c, ResultPathColumn), cResultPath);

  // The probe is gone at the end of this statement, but the reference is bound to the window's own
  // template and holds until the window is destroyed further down.
  const EncoderSettings& t = WindowProbe(*window).SettingsTemplate;
  EXPECT_EQ(t.dwBitrate, 192u);
  EXPECT_EQ(t.nMode, BE_MP3_MODE_MONO);
  EXPECT_EQ(t.nPreset, LQP_HIGH);
  EXPECT_EQ(t.bEnableVBR, 0);
  EXPECT_EQ(t.bWriteVBRHeader, 0);
  EXPECT_EQ(t.dwMaxBitrate, 256u);

  // A row added now starts from the new template, its MP3 in the chosen destination.
  const QString d = MakeWav("d.wav", 22050, 2, 1.0);
  AddFilesThroughDialog(*window, {d});
  const int rowD = RowOf(*window, "d.wav");
  ASSERT_GE(rowD, 0);
  // This file has 22.05 kHz where the others have 44.1, and its record still equals the template
  // in every byte: the source's format does not enter the settings.
  EXPECT_TRUE(SameRecord(window->JobList().Settings(rowD), WindowProbe(*window).SettingsTemplate));
  EXPECT_EQ(window->JobList().Cell(rowD, ResultPathColumn), outDir_ + "/d.mp3");
  EXPECT_EQ(ReadTextSetting(settings::DestFolder), outDir_);

  // The choices were stored: the next start begins from them.
  window.reset();
  // The first window is destroyed before this one starts, so the values can only come from the
  // store. The test does not show this window: constructing it is enough to fill the template.
  // Being const, it is read through the probe's const constructor.
  const TVelmoMain next;
  EXPECT_EQ(WindowProbe(next).SettingsTemplate.dwBitrate, 192u);
  EXPECT_EQ(WindowProbe(next).SettingsTemplate.nMode, BE_MP3_MODE_MONO);
  EXPECT_EQ(WindowProbe(next).SettingsTemplate.nPreset, LQP_HIGH);
  EXPECT_EQ(WindowProbe(next).SettingsTemplate.bEnableVBR, 0);
}

// Checks the files themselves, not just the rows: ffprobe and a scan of the MP3 frames have to
// agree with what the dialog was told.
TEST_F(WindowOptions, TheChosenRowsEncodeIntoTheChosenFolderAsMono192) {
  outDir_ = FilePath("out/mp3s");  // not there yet: the run makes it
  const auto window = WindowWithThreeRows();
  // Leaves out b, the file added between the two, so a run that applied the choices to a whole
  // range of rows would be noticed.
  SelectByClicks(*window, {RowOf(*window, "a.wav"), RowOf(*window, "c.wav")});
  DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) { ChooseCbr192MonoHighIntoOut(d); });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(driver.ran());
  AddFilesThroughDialog(*window, {MakeWav("d.wav", 44100, 2, 2.0)});

  bool everyJobCompleted = false;
  // The flag starts as false, so the check after the run fails both when a job did not complete
  // and when the signal did not come.
  QObject::connect(window.get(), &TVelmoMain::RunEnded, [&](bool all) { everyJobCompleted = all; });
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_TRUE(everyJobCompleted);

  // One expected output: its path below the test's folder, its channel count, and whether it has
  // to be CBR at 192 kbit/s or VBR from the stored settings.
  struct Expected {
    const char* mp3;
    int channels;
    bool cbr192;
  };
  const Expected outputs[] = {
      {"out/mp3s/a.mp3", 1, true},
      {"out/mp3s/c.mp3", 1, true},
      {"out/mp3s/d.mp3", 1, true},  // added after OK: the template's choices, in the chosen folder
      {"b.mp3", 2, false},  // not selected: the stored VBR joint-stereo choices, beside its source
  };
  for (const Expected& e : outputs) {
    SCOPED_TRACE(e.mp3);
    const QString path = FilePath(e.mp3);
    ASSERT_TRUE(QFileInfo::exists(path));
    // An MP3 holds whole frames of 1152 samples, about 26 ms at 44.1 kHz, and the encoder adds
    // padding, so the length is compared with a tolerance.
    EXPECT_NEAR(ProbeDuration(path), 2.0, 0.1);
    const StreamInfo stream = ProbeStream(path);
    EXPECT_EQ(stream.channels, e.channels);
    const Mp3Scan scan = ScanMp3(path);
    ASSERT_TRUE(scan.readable);
    ASSERT_FALSE(scan.frames.empty());
    if (e.cbr192) {
      // ffprobe reports bits per second, the frame scan below kilobits per second. The single
      // figure for the stream would not show one odd frame, so each frame is checked as well.
      EXPECT_EQ(stream.bitRate, 192000);
      EXPECT_EQ(scan.tagName, "Info");  // CBR files carry LAME's tag frame as well
      for (const Mp3Frame& frame : scan.frames) {
        ASSERT_EQ(frame.bitrateKbps, 192) << "frame at " << frame.offset;
        // In an MP3 frame header, channel mode 3 is single channel and 1 is joint stereo. The
        // assertion stops at the first wrong frame, so a bad file does not report every one.
        ASSERT_EQ(frame.channelMode, 3) << "frame at " << frame.offset;
      }
    } else {
      // LAME names its tag frame "Xing" in VBR files and "Info" in CBR files, so the name alone
      // tells which kind of encoding ran.
      EXPECT_EQ(scan.tagName, "Xing");
      EXPECT_EQ(scan.frames.front().channelMode, 1);
    }
  }
  // The selected rows' files must have gone to the chosen folder instead of their source's folder,
  // not to both.
  EXPECT_FALSE(QFileInfo::exists(FilePath("a.mp3")));
  EXPECT_FALSE(QFileInfo::exists(FilePath("c.mp3")));
  EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

// Makes real changes in the dialog, leaves it in three different ways, and expects rows and
// template to equal the copies taken before.
TEST_F(WindowOptions, EveryWayOfCancellingChangesNoRowAndNotTheTemplate) {
  struct Case {
    const char* name;
    std::function<void(TProperties&)> cancel;
  };
  // Escape is sent to the bit rate list and not to the dialog, so it also shows that a list
  // holding the focus does not swallow the key.
  const Case cases[] = {
      {"Cancel button", [](TProperties& d) { ClickCancel(d); }},
      {"Escape in a list", [](TProperties& d) { QTest::keyClick(d.BitrateValue, Qt::Key_Escape); }},
      {"closing the dialog", [](TProperties& d) { d.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each way of cancelling gets its own window, so a change left behind by one case cannot be
    // taken for the result of the next.
    const auto window = WindowWithThreeRows();
    window->ListView1->selectAll();
    std::vector<EncoderSettings> records;
    QStringList resultPaths;
    for (int row = 0; row < 3; ++row) {
      records.push_back(window->JobList().Settings(row));
      resultPaths << window->JobList().Cell(row, ResultPathColumn);
    }
    // Has to be a copy. A reference through the probe would follow the window's template, and the
    // comparison at the end would check it against itself.
    const EncoderSettings templateBefore = WindowProbe(*window).SettingsTemplate;

    // Every choice made here differs from the stored settings, and the folder from the rows' own,
    // so anything that got through in spite of cancelling would show.
    DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) {
      prompts_.folderToBrowse = outDir_;
      Choose(d.EncodeType, "CBR");
      Choose(d.BitrateValue, "320Kbps");
      ClickMode(d, 2);
      ClickFolderBrowse(d);
      c.cancel(d);
    });
    window->EncoderOptions->trigger();
    ASSERT_TRUE(driver.ran());
    // The window keeps its dialog object after the showing, so it can still be asked whether it is
    // hidden.
    EXPECT_FALSE(WindowProbe(*window).Properties->isVisible());

    for (int row = 0; row < 3; ++row) {
      EXPECT_TRUE(SameRecord(window->JobList().Settings(row), records[size_t(row)])) << row;
      EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn), resultPaths[row]);
    }
    EXPECT_TRUE(SameRecord(WindowProbe(*window).SettingsTemplate, templateBefore));
  }
}

// With an empty selection, OK still has a target: the template that later rows start from. The
// rows already in the list keep their records and folders.
TEST_F(WindowOptions, WithNoRowSelectedOkChangesOnlyTheTemplate) {
  const auto window = WindowWithThreeRows();
  // Puts the list into a known state, whatever adding the files left selected.
  window->ListView1->clearSelection();
  std::vector<EncoderSettings> records;
  for (int row = 0; row < 3; ++row) records.push_back(window->JobList().Settings(row));
  DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) { ChooseCbr192MonoHighIntoOut(d); });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(driver.ran());
  EXPECT_EQ(driver.titleAtShow, "Properties");
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(SameRecord(window->JobList().Settings(row), records[size_t(row)])) << row;
    // Cuts off the last part of the path, so ".../b.mp3" becomes its folder, which must still be
    // that of the source.
    EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn).section('/', 0, -2), files_.path());
  }
  EXPECT_EQ(WindowProbe(*window).SettingsTemplate.dwBitrate, 192u);
  EXPECT_EQ(WindowProbe(*window).SettingsTemplate.nMode, BE_MP3_MODE_MONO);
}

// Opens the dialog twice from the context menu, because the first showing is placed differently
// from later ones: centred on the window first, then with its top left corner at the click.
TEST_F(WindowOptions, TheContextMenuOpensTheDialogCentredFirstThenAtTheClickPoint) {
  const auto window = WindowWithThreeRows();
  const int b = RowOf(*window, "b.wav");
  SelectByClicks(*window, {b});

  DialogDriver first(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
  RightClick(*window, b, NameColumn);
  ASSERT_TRUE(first.ran());
  EXPECT_EQ(first.titleAtShow, "Properties: b.wav");
  const QPoint windowCentre = window->frameGeometry().center();
  // QRect::center rounds to whole pixels, so the two centres may lie one pixel apart in each
  // direction, two in total.
  EXPECT_LE((first.frameAtShow.center() - windowCentre).manhattanLength(), 2)
      << "dialog centre " << first.frameAtShow.center().x() << "," << first.frameAtShow.center().y()
      << ", window centre " << windowCentre.x() << "," << windowCentre.y();
  // The right click on a row already selected must leave the selection alone, since the dialog
  // acts on the selected rows.
  EXPECT_EQ(WindowProbe(*window).SelectedRows(), QList<int>{b});

  const QPoint point = GlobalCellCentre(*window, b, ProgressColumn);
  // If the dialog had already stood at this point, finding it there again would prove nothing.
  // Clicking another column moves the point away from the first click.
  ASSERT_NE(point, first.frameAtShow.topLeft());
  DialogDriver later(*WindowProbe(*window).Properties, [&](TProperties& d) { ChooseCbr192MonoHighIntoOut(d); });
  RightClick(*window, b, ProgressColumn);
  ASSERT_TRUE(later.ran());
  EXPECT_EQ(later.frameAtShow.topLeft(), point);

  // The context menu's OK applies like the action's.
  EXPECT_EQ(window->JobList().Settings(b).dwBitrate, 192u);
  EXPECT_EQ(window->JobList().Settings(b).nMode, BE_MP3_MODE_MONO);
  EXPECT_EQ(window->JobList().Cell(b, ResultPathColumn), outDir_ + "/b.mp3");
  // Row a was not selected and keeps the stored joint stereo.
  EXPECT_EQ(window->JobList().Settings(RowOf(*window, "a.wav")).nMode, BE_MP3_MODE_JSTEREO);
}

// A context menu asked for with the keyboard carries its own point, and the dialog has to open
// there just as it does for a mouse click.
TEST_F(WindowOptions, TheContextMenuKeyOpensTheDialogAtItsPoint) {
  const auto window = WindowWithThreeRows();
  const int a = RowOf(*window, "a.wav");
  SelectByClicks(*window, {a});
  // The first showing is centred whatever the point; afterwards the menu's point counts.
  DialogDriver first(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
  // Uses up the centred first showing, so that the next one is placed by the event's point.
  window->EncoderOptions->trigger();
  ASSERT_TRUE(first.ran());

  const QRect cell = window->ListView1->visualRect(window->JobList().index(a, PathColumn));
  // The event needs the same point twice: in viewport coordinates for the receiver and in screen
  // coordinates, against which the dialog's corner is compared.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, cell.center(),
                            window->ListView1->viewport()->mapToGlobal(cell.center()));
  DialogDriver later(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
  QApplication::sendEvent(window->ListView1->viewport(), &menuKey);
  ASSERT_TRUE(later.ran());
  EXPECT_EQ(later.frameAtShow.topLeft(), menuKey.globalPos());
}

// Opens the dialog from inside a running encode to show what a waiting job takes from its row when
// it starts and what was settled when the run began.
TEST_F(WindowOptions, TheContextMenuDuringARunChangesAJobNotYetStartedButNotWhereItGoes) {
  const auto window = MakeWindow();
  // The first file is the longer one, so the dialog can be worked through while it still encodes.
  // The second job must still be waiting then, so the test needs a run that does not start both at
  // once.
  const QString first = MakeWav("first.wav", 44100, 2, 6.0);
  const QString second = MakeWav("second.wav", 44100, 2, 2.0);
  window->AddJobRow(first);
  window->AddJobRow(second);
  const int secondRow = RowOf(*window, "second.wav");

  bool changed = false;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    // Acts once, on the first progress of first.wav beyond "0%": only then is that job surely
    // running.
    if (changed || change.name != "first.wav" || change.column != ProgressColumn || change.text == "0%")
      return;
    // Set before the dialog opens. The dialog runs an event loop in which more progress changes
    // arrive here, and without the flag each of them would try to open it again.
    changed = true;
    SelectByClicks(*window, {secondRow});
    DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) { ChooseCbr192MonoHighIntoOut(d); });
    RightClick(*window, secondRow, NameColumn);
    EXPECT_TRUE(driver.ran());
  };
  ASSERT_TRUE(EncodeAndWait(*window));
  ASSERT_TRUE(changed);

  // The second job took the row's new settings when it started, and the destination of the run start.
  EXPECT_EQ(window->JobList().Cell(secondRow, ResultPathColumn), outDir_ + "/second.mp3");
  // The row's cell shows the newly chosen folder, yet the file was written beside its source: mono
  // and 192 kbit/s from the new settings, the place from the start of the run.
  EXPECT_FALSE(QFileInfo::exists(outDir_ + "/second.mp3"));
  const QString secondMp3 = FilePath("second.mp3");
  EXPECT_NEAR(ProbeDuration(secondMp3), 2.0, 0.1);
  EXPECT_EQ(ProbeStream(secondMp3).channels, 1);
  EXPECT_EQ(ProbeStream(secondMp3).bitRate, 192000);
  // The job that was running keeps what it started with.
  EXPECT_EQ(ProbeStream(FilePath("first.mp3")).channels, 2);
  EXPECT_EQ(ScanMp3(FilePath("first.mp3")).tagName, "Xing");
}

// The action has to be disabled while a run goes on, and triggering it then must not open the
// dialog; after the run it works again.
TEST_F(WindowOptions, TheActionIsOffDuringARunAndOnAgainAfterIt) {
  const auto window = MakeWindow();
  EXPECT_EQ(window->EncoderOptions->property("category").toString(), "Disabledable");
  AddFilesThroughDialog(*window, {MakeWav("long.wav", 44100, 2, 6.0)});
  window->ListView1->selectAll();

  // enabledDuringRun starts with the value that fails, so it cannot pass unset. shownDuringRun
  // starts with the value that passes, which is why the test also asserts that the look took
  // place.
  bool looked = false, enabledDuringRun = true, shownDuringRun = false;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    if (looked || change.column != ProgressColumn || change.text == "0%") return;
    looked = true;
    enabledDuringRun = window->EncoderOptions->isEnabled();
    DialogDriver driver(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
    window->EncoderOptions->trigger();
    // Gives the driver's timer a chance to fire, so that a dialog that did open would be noticed
    // and closed before the driver goes out of scope.
    QCoreApplication::processEvents();
    shownDuringRun = driver.ran();
  };
  ASSERT_TRUE(EncodeAndWait(*window));
  ASSERT_TRUE(looked);
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_FALSE(shownDuringRun);
  // Covers the whole run, not just the moment looked at: the dialog has not been shown even once.
  EXPECT_FALSE(WindowProbe(*window).Properties->shownBefore());

  EXPECT_TRUE(window->EncoderOptions->isEnabled());
  DialogDriver after(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
  window->EncoderOptions->trigger();
  EXPECT_TRUE(after.ran());
}

// A library as users keep one: Music/Artist/Album/01.flac with tags, written by the test.
class LibraryOptions : public WindowOptions {
 protected:
  // A tagged FLAC at Music/<relative>, from a WAV written with libsndfile.
  QString Tagged(const QString& relative, const QStringList& tags) {
    // Creates the missing folders, writes a short tone as WAV and has ffmpeg turn it into a tagged
    // FLAC. For "Other/10.flac" the tone is 10-tone.wav in the test's main folder, outside Music,
    // so adding Music does not pick it up as a row.
    const QString path = FilePath("Music/" + relative);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QString wav = MakeWav(QFileInfo(relative).completeBaseName() + "-tone.wav", 8000, 1, 0.2);
    QStringList arguments{"-i", wav};
    // ffmpeg takes one -metadata option per tag and the output path last; the path's extension
    // makes it write FLAC.
    for (const QString& tag : tags) arguments << "-metadata" << tag;
    RunFfmpeg(arguments << path);
    return path;
  }

  // The library added with "Add folder…", then one file through the open dialog; every row selected.
  std::unique_ptr<TVelmoMain> WindowWithLibrary() {
    // The tags are chosen for their difficulties: a letter outside ASCII, a slash inside the album
    // name, and a track given as number and total. Other/10.flac has no tags, for the names used
    // in their place.
    Tagged("Artist/Album/01.flac", {"artist=Ärtist", "album=Best/Of", "title=Intro", "track=1/9"});
    Tagged("Artist/Album/02.flac", {"artist=Ärtist", "album=Best/Of", "title=Outro", "track=2/9"});
    Tagged("Other/10.flac", {});
    auto window = MakeWindow();
    // Must be set before the action is triggered, because the folder prompt is answered with it.
    prompts_.folderToBrowse = FilePath("Music");
    window->AddFolder->trigger();
    AddFilesThroughDialog(*window, {MakeWav("loose.wav", 8000, 1, 0.2)});
    // Three rows come from the folder and one from the open dialog. The tests need both kinds,
    // since only folder rows have a tree to keep.
    EXPECT_EQ(window->JobList().rowCount(), 4);
    window->ListView1->selectAll();
    return window;
  }

  // Opens the dialog, sets destination, tree option and name pattern, and confirms. It acts on the
  // rows selected at the time; with none selected, only the choices for later rows change.
  void Confirm(TVelmoMain& window, const QString& folder, bool keepTree, const QString& pattern) {
    DialogDriver driver(*WindowProbe(window).Properties, [&](TProperties& d) {
      d.DestinationDirectory->setText(folder);
      // The box opens with the choice stored last and a click toggles it, so it is clicked only
      // when it differs from the wanted state.
      if (d.KeepTreeCheckBox->isChecked() != keepTree) QTest::mouseClick(d.KeepTreeCheckBox, Qt::LeftButton);
      d.NamePatternEdit->setText(pattern);
      ClickOk(d);
    });
    window.EncoderOptions->trigger();
    // A failure here ends only this helper, so tests call it inside ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(driver.ran());
  }

  // Finds the row by file name, so the name has to be in the list and belong to one row.
  QString ResultPathOf(const TVelmoMain& window, const QString& name) const {
    return window.JobList().Cell(RowOf(window, name), ResultPathColumn);
  }

  // Every MP3 below a folder, as paths relative to it.
  static QStringList Mp3sBelow(const QString& folder) {
    QStringList found;
    // Hidden files are included so that an MP3 written under a hidden name does not go unnoticed.
    // The iterator promises no order, hence the sort before lists are compared.
    QDirIterator it(folder, {"*.mp3"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
  }
};

// The destination is confirmed while the list is still empty, then has to hold for rows added from
// a folder, for the files of the run and for the next window.
TEST_F(LibraryOptions, ADestinationChosenBeforeAFolderIsAddedHoldsForItsRowsAndPlayWritesOnlyThere) {
  Tagged("Artist/Album/01.flac", {"title=Intro"});
  Tagged("Artist/Album/02.flac", {"title=Outro"});
  Tagged("Other/10.flac", {});
  auto window = MakeWindow();
  const QString mp3 = FilePath("MP3");
  ASSERT_NO_FATAL_FAILURE(Confirm(*window, mp3, true, ""));  // no row yet
  EXPECT_EQ(ReadTextSetting(settings::DestFolder), mp3);

  prompts_.folderToBrowse = FilePath("Music");
  window->AddFolder->trigger();
  ASSERT_EQ(window->JobList().rowCount(), 3);
  // The rows show where the run will write.
  EXPECT_EQ(ResultPathOf(*window, "01.flac"), mp3 + "/Artist/Album/01.mp3");
  EXPECT_EQ(ResultPathOf(*window, "10.flac"), mp3 + "/Other/10.mp3");

  ASSERT_TRUE(EncodeAndWait(*window));
  // The destination lies apart from the sources, so Play starts without asking, and the next check
  // finds no MP3 among the sources.
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
  EXPECT_EQ(Mp3sBelow(FilePath("Music")), QStringList());
  EXPECT_EQ(Mp3sBelow(mp3), (QStringList{"Artist/Album/01.mp3", "Artist/Album/02.mp3", "Other/10.mp3"}));

  // The destination is remembered: the next start's window sends its new rows there too.
  window.reset();
  auto next = MakeWindow();
  AddFilesThroughDialog(*next, {MakeWav("later.wav", 8000, 1, 0.2)});
  EXPECT_EQ(ResultPathOf(*next, "later.wav"), mp3 + "/later.mp3");
}

// Goes through what the destination field shows for several rows: their common folder if they
// share one, otherwise the stored destination, which is empty at first.
TEST_F(LibraryOptions, ManyRowsFromDifferentFoldersShowTheStoredDestinationNeverOneRowsFolder) {
  const auto window = WindowWithLibrary();  // Music/Artist/Album, Music/Other and the loose file
  QStringList before;
  for (int row = 0; row < window->JobList().rowCount(); ++row) before << window->JobList().Cell(row, ResultPathColumn);

  // Nothing stored: the field is empty, and OK leaves every row in its own folder.
  DialogDriver empty(*WindowProbe(*window).Properties, [](TProperties& d) { ClickOk(d); });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(empty.ran());
  EXPECT_EQ(empty.titleAtShow, "Properties: 4 files");
  EXPECT_EQ(empty.destinationAtShow, "");
  for (int row = 0; row < window->JobList().rowCount(); ++row)
    EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn), before[row]);

  // Once they all go into one folder, that folder is shown.
  const QString mp3 = FilePath("MP3");
  ASSERT_NO_FATAL_FAILURE(Confirm(*window, mp3, false, ""));
  DialogDriver common(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
  window->EncoderOptions->trigger();
  // A folder taken from the rows ends in a slash, while the stored destination is shown as it was
  // typed. The slash therefore tells which of the two the field is showing.
  EXPECT_EQ(common.destinationAtShow, mp3 + "/");

  // One row sent elsewhere: the rows differ again, and the stored destination shows.
  window->ListView1->clearSelection();
  window->ListView1->selectRow(RowOf(*window, "10.flac"));
  // Confirming for this one row also stores its folder as the destination, so that folder is
  // expected once the rows differ again.
  ASSERT_NO_FATAL_FAILURE(Confirm(*window, FilePath("Elsewhere"), false, ""));
  window->ListView1->selectAll();
  DialogDriver differ(*WindowProbe(*window).Properties, [](TProperties& d) { ClickCancel(d); });
  window->EncoderOptions->trigger();
  EXPECT_EQ(differ.destinationAtShow, FilePath("Elsewhere"));
  EXPECT_NE(differ.destinationAtShow, mp3 + "/");
}

// Keeping the tree with Music itself as destination puts each MP3 beside its source, which Play
// must have confirmed before it writes.
TEST_F(LibraryOptions, APlayThatWritesIntoTheFoldersItEncodesAsksOnceFirst) {
  const auto window = WindowWithLibrary();
  ASSERT_NO_FATAL_FAILURE(Confirm(*window, FilePath("Music"), true, ""));
  const QString question = "The MP3 files will be written into the folders of their sources. Go on?";

  prompts_.yesNoAnswer = false;
  // Triggered directly and not through EncodeAndWait, because after a "no" there is no run whose
  // end could be awaited.
  window->EncodeAction->trigger();
  EXPECT_FALSE(window->RunGoingOn());
  ASSERT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(prompts_.calls().back().text, question);
  EXPECT_EQ(Mp3sBelow(FilePath("Music")), QStringList());
  EXPECT_TRUE(window->EncodeAction->isEnabled());

  prompts_.yesNoAnswer = true;
  ASSERT_TRUE(EncodeAndWait(*window));
  // The count goes on from the refused attempt: one question then and one now, not one for each
  // row.
  EXPECT_EQ(prompts_.count("askYesNo"), 2);
  EXPECT_EQ(Mp3sBelow(FilePath("Music")),
            (QStringList{"Artist/Album/01.mp3", "Artist/Album/02.mp3", "Other/10.mp3", "loose.mp3"}));
}

// Checks that the option changes the names already shown in the rows and that the choice is stored
// and offered again.
TEST_F(LibraryOptions, SafeNamesMakeTheRowsNamesOnesEveryDeviceTakesAndAreStored) {
  const auto window = WindowWithLibrary();
  const QString mp3 = FilePath("MP3");
  DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) {
    d.DestinationDirectory->setText(mp3);
    d.NamePatternEdit->setText("<album>: <title>?");
    QTest::mouseClick(d.SafeNamesCheckBox, Qt::LeftButton);
    ClickOk(d);
  });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(driver.ran());
  // From "<album>: <title>?" with album "Best/Of" and title "Intro", the slash, the colon and the
  // question mark each become an underscore; the space stays.
  EXPECT_EQ(ResultPathOf(*window, "01.flac"), mp3 + "/Best_Of_ Intro_.mp3");
  EXPECT_TRUE(ReadFlagSetting(settings::SafeNames));
  // The next showing offers the stored choice again.
  DialogDriver again(*WindowProbe(*window).Properties, [&](TProperties& d) {
    EXPECT_TRUE(d.SafeNamesCheckBox->isChecked());
    ClickCancel(d);
  });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(again.ran());
}

// A misspelt placeholder has to stop OK: a message names it, the dialog stays open, and neither
// rows nor stored pattern change.
TEST_F(LibraryOptions, AnUnknownPlaceholderIsRefusedAtOk) {
  const auto window = WindowWithLibrary();
  const QString before = ResultPathOf(*window, "01.flac");
  bool stayedOpen = false;
  DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) {
    d.DestinationDirectory->setText(FilePath("MP3"));
    d.NamePatternEdit->setText("<artst>/<title>");
    ClickOk(d);
    // Has to be read inside the step, after OK and before Cancel, because the dialog is closed by
    // the time the trigger returns.
    stayedOpen = d.isVisible();
    ClickCancel(d);
  });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(driver.ran());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(prompts_.count("showMessage"), 1);
  EXPECT_EQ(prompts_.calls().back().text,
            "unknown placeholder <artst> in the pattern; the placeholders are <artist> <albumartist> <album> "
            "<title> <track> <disc> <year> <genre> <filename> <folder>");
  EXPECT_EQ(ResultPathOf(*window, "01.flac"), before);
  // Reads as false as long as no pattern is stored, so the refused one was not saved.
  EXPECT_FALSE(ReadTextSetting(settings::NamePattern));
}

// Rows from an added folder remember it as their root and keep the path below it; a file added
// singly has no root and goes straight into the destination.
TEST_F(LibraryOptions, KeepFolderStructureKeepsTheTreeOfFolderRowsAndFileRowsGoFlat) {
  const auto window = WindowWithLibrary();
  EXPECT_EQ(window->JobList().RootFolder(RowOf(*window, "01.flac")), FilePath("Music"));
  EXPECT_EQ(window->JobList().RootFolder(RowOf(*window, "loose.wav")), "");
  const QString mp3 = FilePath("MP3");
  ASSERT_NO_FATAL_FAILURE(Confirm(*window, mp3, true, ""));
  EXPECT_EQ(ResultPathOf(*window, "01.flac"), mp3 + "/Artist/Album/01.mp3");
  EXPECT_EQ(ResultPathOf(*window, "02.flac"), mp3 + "/Artist/Album/02.mp3");
  EXPECT_EQ(ResultPathOf(*window, "10.flac"), mp3 + "/Other/10.mp3");
  EXPECT_EQ(ResultPathOf(*window, "loose.wav"), mp3 + "/loose.mp3");
  EXPECT_TRUE(ReadFlagSetting(settings::KeepTree));

  // Showing again offers the destination folder itself, not the first row's folder in the tree, so
  // a second OK leaves every path where it is.
  DialogDriver again(*WindowProbe(*window).Properties, [](TProperties& d) { ClickOk(d); });
  window->EncoderOptions->trigger();
  ASSERT_TRUE(again.ran());
  // Showing Artist/Album here instead would make the second OK append the tree again, giving
  // MP3/Artist/Album/Artist/Album/01.mp3.
  EXPECT_EQ(again.destinationAtShow, mp3 + "/");
  EXPECT_EQ(ResultPathOf(*window, "01.flac"), mp3 + "/Artist/Album/01.mp3");
  EXPECT_EQ(ResultPathOf(*window, "loose.wav"), mp3 + "/loose.mp3");
}

// Slashes in the pattern make folders, while a slash inside a tag must not, even with the safe
// names option left alone.
TEST_F(LibraryOptions, AFileNamePatternNamesTheTreeFromTheTags) {
  const auto window = WindowWithLibrary();
  const QString mp3 = FilePath("MP3");
  ASSERT_NO_FATAL_FAILURE(Confirm(*window, mp3, false, "<artist>/<album>/<track> <title>"));
  // Track "1/9" gives "01", its number padded to two digits without the total, and album "Best/Of"
  // becomes the single folder "Best_Of".
  EXPECT_EQ(ResultPathOf(*window, "01.flac"), mp3 + "/Ärtist/Best_Of/01 Intro.mp3");
  EXPECT_EQ(ResultPathOf(*window, "02.flac"), mp3 + "/Ärtist/Best_Of/02 Outro.mp3");
  // Without tags, artist and album become "Unknown", the track "00", and the title the file's base
  // name, here "10".
  EXPECT_EQ(ResultPathOf(*window, "10.flac"), mp3 + "/Unknown/Unknown/00 10.mp3");
  EXPECT_EQ(ResultPathOf(*window, "loose.wav"), mp3 + "/Unknown/Unknown/00 loose.mp3");
  // The pattern is stored as typed, with its placeholders, not as the names made from it.
  EXPECT_EQ(ReadTextSetting(settings::NamePattern), "<artist>/<album>/<track> <title>");
}

}  // namespace
}  // namespace velmo::test
