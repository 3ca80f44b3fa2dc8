// The job list: adding rows through the open-files dialog, their cells and settings copies,
// deleting, selecting all and sorting.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/options/store/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QTest>
#include <sndfile.h>

namespace velmo::test {
namespace {

using JobList = WindowTest;

// Reads the cells through the model from row 0 down, so the list has the order of the rows at the
// time of the call. Comparing it whole checks the row count, the order and the text at once;
// without rows it is empty.
QStringList Column(const TVelmoMain& window, int column) {
  QStringList texts;
  for (int row = 0; row < window.JobList().rowCount(); ++row) texts << window.JobList().Cell(row, column);
  return texts;
}

// Sends a real click to the middle of the column's section, so the sort runs through the header's
// own handling. The section position is relative to the viewport, which is why the click goes
// there: a section at 100 and 60 wide is hit at x = 130.
void ClickHeader(TVelmoMain& window, int column) {
  QHeaderView* header = window.ListView1->horizontalHeader();
  const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                     header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
}

// In the order the dialog lists them, as a file manager would add them.
TEST_F(JobList, FilesFromTheDialogBecomeRowsInTheDialogsOrder) {
  // Three different sample rates, so the rate column shows that each row was read from its own
  // file.
  const QString a = MakeWav("a.wav", 44100, 2, 0.2);
  const QString b = MakeWav("b.wav", 22050, 1, 0.2);
  const QString c = FilePath("c.aiff");
  WriteSoundFile(c, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 2, 0.2);
  const auto window = MakeWindow();

  AddFilesThroughDialog(*window, {a, b, c});

  // The cells hold the folder with its closing slash, while the path of the temporary folder comes
  // without one.
  const QString folder = files_.path() + "/";
  EXPECT_EQ(Column(*window, NameColumn), QStringList({"a.wav", "b.wav", "c.aiff"}));
  EXPECT_EQ(Column(*window, PathColumn), QStringList({folder, folder, folder}));
  EXPECT_EQ(Column(*window, ResultPathColumn),
            QStringList({folder + "a.mp3", folder + "b.mp3", folder + "c.mp3"}));
  EXPECT_EQ(Column(*window, ProgressColumn), QStringList({"0%", "0%", "0%"}));
  EXPECT_EQ(Column(*window, BytesColumn), QStringList({"", "", ""}));
  EXPECT_EQ(Column(*window, BpsColumn), QStringList({"44100", "22050", "48000"}));
  EXPECT_EQ(prompts_.count("showMessage"), 0);
  // Files of the dialog have no root: their MP3s never keep a folder tree.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(window->JobList().RootFolder(row), "");

  const OpenFilesRequest& request = prompts_.lastOpenRequest;
  ASSERT_FALSE(request.filters.isEmpty());
  // First every format a run reads, then the 15 filters of the format list.
  const QString all = request.filters.first();
  EXPECT_TRUE(all.startsWith("All supported audio files (*.")) << all.toStdString();
  // The mask must be followed by a space or the closing bracket, so a longer extension that merely
  // begins the same way, such as "*.wave" for "*.wav", doesn't count as a match.
  for (const char* mask : {"*.wav", "*.aiff", "*.flac", "*.ogg", "*.aifc", "*.mat5"})
    EXPECT_TRUE(all.contains(QString(mask) + ' ') || all.contains(QString(mask) + ')')) << mask;
  EXPECT_FALSE(all.contains("*.mp3"));
  // Only the combined filter depends on WMA support; the separate WMA filter is expected in the
  // list below either way.
  EXPECT_EQ(all.contains("*.wma"), WindowProbe(*window).WmaSupported);
  EXPECT_EQ(request.filters.mid(1),
            QStringList({"WAV files (*.wav)", "AIFF (*.aiff)", "AIFC (*.aifc)", "NeXT (*.snd *.au)",
                         "RAW (*.raw)", "Paris Audio File (PAF) (*.paf)", "Spherenist WAV (*.wav)",
                         "Creative (*.voc)", "Sound Forge (*.w64)", "GNU Octave 2.0 (*.mat4)",
                         "GNU Octave 2.1 (*.mat5)", "Portable Voice Format (*.pvf)", "HMM Toolkit (*.htk)",
                         "Windows Media Audio (*.wma)", "CUE sheets (*.cue)", "All files (*)"}));
  EXPECT_EQ(request.defaultSuffix, "wav");
  // The request holds what was passed before any file was chosen, so it names no folder yet. The
  // stored folder is read after the choice and is already that of a.wav.
  EXPECT_TRUE(request.initialFolder.isEmpty());
  EXPECT_EQ(ReadWorkDir().value_or(""), folder);
}

// A sheet from the dialog: a row per track, each with its own record like any row.
TEST_F(JobList, ASheetFromTheDialogBecomesARowPerTrack) {
  // Three seconds of audio, so that the second track, whose index 00:01:00 means one second in,
  // starts inside the file.
  const QString image = MakeWav("CD.wav", 48000, 2, 3.0);
  QFile sheet(FilePath("CD.cue"));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write("FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Song\"\n    INDEX 01 00:01:00\n");
  sheet.close();
  const auto window = MakeWindow();

  AddFilesThroughDialog(*window, {FilePath("CD.cue")});

  const QString folder = files_.path() + "/";
  EXPECT_EQ(Column(*window, NameColumn), QStringList({"01 - Intro", "02 - Song"}));
  // For a track the path column holds the whole path of the audio file the sheet names, not just a
  // folder as for an ordinary row. The MP3 takes its name from the row: "01 - Intro" becomes "01 -
  // Intro.mp3" in that folder.
  EXPECT_EQ(Column(*window, PathColumn), QStringList({image, image}));
  EXPECT_EQ(Column(*window, ResultPathColumn), QStringList({folder + "01 - Intro.mp3", folder + "02 - Song.mp3"}));
  EXPECT_EQ(Column(*window, BpsColumn), QStringList({"48000", "48000"}));
  // Compares addresses, not values: both tracks start with settings from the same source, and a
  // shared object would let an edit of one track change the other.
  EXPECT_NE(&window->JobList().Settings(0), &window->JobList().Settings(1));
  EXPECT_EQ(prompts_.count("showMessage"), 0);
}

TEST_F(JobList, WorkDirIsTheFolderOfTheFirstChosenFileAndOpensTheNextDialog) {
  ASSERT_TRUE(QDir(files_.path()).mkpath("one"));
  ASSERT_TRUE(QDir(files_.path()).mkpath("two"));
  // The two files lie in different folders, so the stored folder shows which of them decided it.
  const QString first = MakeWav("one/x.wav", 8000, 1, 0.1);
  const QString second = MakeWav("two/y.wav", 8000, 1, 0.1);
  const auto window = MakeWindow();
  AddFilesThroughDialog(*window, {first, second});
  EXPECT_EQ(ReadWorkDir().value_or(""), files_.path() + "/one/");

  // An empty list of files is how the recorded prompts answer for a cancelled dialog. The request
  // is still recorded, so the folder it opened with can be checked, while rows and stored folder
  // must stay as they were.
  prompts_.filesToOpen = {};
  window->AddFiles->trigger();  // cancelled
  EXPECT_EQ(prompts_.lastOpenRequest.initialFolder, files_.path() + "/one/");
  EXPECT_EQ(window->JobList().rowCount(), 2);
  EXPECT_EQ(ReadWorkDir().value_or(""), files_.path() + "/one/");
}

TEST_F(JobList, AListedFileIsAddedAgainAndAnUnreadableOneGetsRateZero) {
  const QString a = MakeWav("a.wav", 44100, 2, 0.1);
  const QString text = FilePath("notes.wav");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The name ends in .wav but the content is plain text, so the failure comes from reading the
  // file and not from its extension.
  file.write("not a sound file");
  file.close();
  const auto window = MakeWindow();

  AddFilesThroughDialog(*window, {a});
  AddFilesThroughDialog(*window, {a, text});
  EXPECT_EQ(Column(*window, NameColumn), QStringList({"a.wav", "a.wav", "notes.wav"}));
  EXPECT_EQ(Column(*window, BpsColumn), QStringList({"44100", "44100", "0"}));
  // Asserted before the loop, which would otherwise pass without checking a thing if no message
  // had been shown.
  ASSERT_EQ(prompts_.count("showMessage"), 1);
  for (const RecordingPrompts::Call& call : prompts_.calls())
    if (call.kind == "showMessage") {
      EXPECT_EQ(call.text, "Unknown file format of file " + text);
    }
}

TEST_F(JobList, AMissingFileIsReportedOnceAsMissing) {
  const QString gone = FilePath("gone.wav");
  const QString dangling = FilePath("dangling.wav");
  // The link's target is never created: the folder has an entry of that name, yet there is nothing
  // behind it to open.
  ASSERT_TRUE(QFile::link(FilePath("nowhere.wav"), dangling));
  const auto window = MakeWindow();
  AddFilesThroughDialog(*window, {gone, dangling});
  EXPECT_EQ(Column(*window, BpsColumn), QStringList({"0", "0"}));
  std::vector<QString> reports;
  // Opening the dialog is recorded as a call too and is left out. Every other kind is kept with
  // its name, so an extra prompt or a second report of the same file fails the comparison.
  for (const RecordingPrompts::Call& call : prompts_.calls())
    if (call.kind != "openFiles") reports.push_back(call.kind + ": " + call.text);
  // In the dialog's order, as the rows are added.
  EXPECT_EQ(reports, std::vector<QString>({"showMessage: File not found: " + gone,
                                           "showMessage: File not found: " + dangling}));
}

TEST_F(JobList, ExtensionsAreTestedWithoutRegardToCase) {
  const QString upper = MakeWav("LOUD.WAV", 32000, 2, 0.1);
  const auto window = MakeWindow();
  const int row = window->AddJobRow(upper);
  // The upper-case extension is replaced, not kept with another added after it, and the rest of
  // the name keeps its case: LOUD.WAV gives LOUD.mp3.
  EXPECT_EQ(window->JobList().Cell(row, ResultPathColumn), files_.path() + "/LOUD.mp3");
  EXPECT_EQ(window->JobList().Cell(row, BpsColumn), "32000");
}

TEST_F(JobList, EachRowKeepsTheSettingsThatWereCurrentWhenItWasAdded) {
  const QString a = MakeWav("a.wav", 44100, 2, 0.1);
  const auto window = MakeWindow();
  const int first = window->AddJobRow(a);
  // Changed between the two additions: the first row must keep the default bitrate and only the
  // second may get 320.
  WindowProbe(*window).SettingsTemplate.dwBitrate = 320;
  const int second = window->AddJobRow(a);
  EXPECT_EQ(window->JobList().Settings(first).dwBitrate, DefaultSettings.dwBitrate);
  EXPECT_EQ(window->JobList().Settings(second).dwBitrate, 320u);
  // Writes through the reference into the first row's record; the second row must not see it.
  window->JobList().Settings(first).nMode = BE_MP3_MODE_MONO;
  EXPECT_EQ(window->JobList().Settings(second).nMode, DefaultSettings.nMode);
  EXPECT_NE(&window->JobList().Settings(first), &window->JobList().Settings(second));
}

TEST_F(JobList, DelDeletesTheSelectedRowsAndNothingWithoutASelection) {
  const auto window = MakeWindow();
  for (const char* name : {"r0.wav", "r1.wav", "r2.wav", "r3.wav"}) window->AddJobRow(MakeWav(name, 8000, 1, 0.1));
  window->ListView1->setFocus();

  QTest::keyClick(window->ListView1, Qt::Key_Delete);
  EXPECT_EQ(window->JobList().rowCount(), 4);

  QItemSelectionModel* selection = window->ListView1->selectionModel();
  // Select adds to the selection instead of replacing it, and Rows widens the single cell to its
  // whole row.
  selection->select(window->JobList().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(window->JobList().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(WindowProbe(*window).SelectedRows(), QList<int>({0, 2}));
  // Rows 0 and 2 are apart on purpose. Deleting row 0 moves r2 up to row 1, so going on with the
  // old number 2 would remove r3 and leave r1 and r2.
  QTest::keyClick(window->ListView1, Qt::Key_Delete);
  EXPECT_EQ(Column(*window, NameColumn), QStringList({"r1.wav", "r3.wav"}));
}

TEST_F(JobList, CtrlASelectsEveryRowWhateverOtherModifiersAreHeld) {
  struct Case {
    Qt::KeyboardModifiers modifiers;
    bool selectsAll;
  };
  const Case cases[] = {{Qt::ControlModifier, true},
                        {Qt::ControlModifier | Qt::ShiftModifier, true},
                        {Qt::ControlModifier | Qt::AltModifier, true},
                        {Qt::NoModifier, false},
                        {Qt::ShiftModifier, false}};
  const auto window = MakeWindow();
  for (const char* name : {"r0.wav", "r1.wav", "r2.wav"}) window->AddJobRow(MakeWav(name, 8000, 1, 0.1));
  window->ListView1->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.modifiers));
    // Without this, the rows selected by one case would still be selected in the next, and the
    // cases that expect none would fail.
    window->ListView1->clearSelection();
    QTest::keyClick(window->ListView1, Qt::Key_A, c.modifiers);
    EXPECT_EQ(WindowProbe(*window).SelectedRows().size(), c.selectsAll ? 3 : 0);
  }
}

TEST_F(JobList, AHeaderClickSortsByThatColumnAsTextAscending) {
  const auto window = MakeWindow();
  struct Row {
    const char* name;
    const char* bps;
  };
  // The rates are written over the cells by hand, since the files all have 8000. The values are
  // chosen so that sorting by rate and sorting by name give different orders.
  for (const Row& row : {Row{"b.wav", "8000"}, Row{"A.wav", "100"}, Row{"a2.wav", "44100"}, Row{"_x.wav", "22050"}}) {
    const int r = window->AddJobRow(MakeWav(row.name, 8000, 1, 0.1));
    window->JobList().SetCell(r, BpsColumn, row.bps);
  }
  // Until a header is clicked the tag is -1, which is no column.
  EXPECT_EQ(WindowProbe(*window).ListView1Tag, -1);

  ClickHeader(*window, BpsColumn);
  EXPECT_EQ(WindowProbe(*window).ListView1Tag, BpsColumn);
  // Text order, not number order: "8000" comes last because '8' is greater than '4'.
  EXPECT_EQ(Column(*window, BpsColumn), QStringList({"100", "22050", "44100", "8000"}));

  ClickHeader(*window, NameColumn);
  EXPECT_EQ(WindowProbe(*window).ListView1Tag, NameColumn);
  // Letters compare without case, so "A.wav" and "a2.wav" are decided by the second character,
  // where '.' (46) is below '2' (50). The underscore (95) comes after 'B' (66), so letters are
  // compared as capitals; as small letters, 'b' (98) would come after it.
  const QStringList byName = {"A.wav", "a2.wav", "b.wav", "_x.wav"};
  EXPECT_EQ(Column(*window, NameColumn), byName);
  ClickHeader(*window, NameColumn);  // no reverse order
  EXPECT_EQ(Column(*window, NameColumn), byName);
  // Rows move with their settings.
  for (int row = 0; row < 4; ++row) window->JobList().Settings(row).dwBitrate = uint32_t(row + 1);
  // The bitrates 1 to 4 were given in name order, so they mark A.wav, a2.wav, b.wav and _x.wav.
  // After this sort _x.wav is in row 1 and must have brought its 4 along.
  ClickHeader(*window, BpsColumn);
  EXPECT_EQ(Column(*window, NameColumn), QStringList({"A.wav", "_x.wav", "a2.wav", "b.wav"}));
  EXPECT_EQ(window->JobList().Settings(1).dwBitrate, 4u);
}

TEST(JobListCompare, FoldsAsciiLettersOnlyThenComparesCodes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // The last pair is é (233) and É (201): being outside ASCII they aren't folded, so the small
  // letter is the greater one. An equal beginning puts the shorter text first, as "ab" before
  // "abc".
  const Case cases[] = {{"abc", "ABC", 0},    {"a", "b", -1},         {"B", "a", 1},
                        {"a", "_", -1},       {"ab", "abc", -1},      {"100", "44100", -1},
                        {"44100", "8000", -1}, {"", "", 0},           {"\xc3\xa9", "\xc3\x89", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int result = JobListModel::CompareText(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
    // Reduces the result to -1, 0 or 1, so the test relies on its sign and not on its size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

}  // namespace
}  // namespace velmo::test

namespace velmo::test {
namespace {

TEST_F(JobList, TheIdleStatusBandCountsTheJobsAndTheirSize) {
  const QString a = MakeWav("a.wav", 44100, 2, 0.2);
  const QString b = MakeWav("b.wav", 22050, 1, 0.2);
  const auto window = MakeWindow();
  window->AddJobRow(a);
  window->AddJobRow(b);
  QCoreApplication::processEvents();
  // Built from the real file sizes with the default locale, so the expected text holds whatever
  // units and separators that locale uses.
  const QString both = QLocale().formattedDataSize(QFileInfo(a).size() + QFileInfo(b).size());
  EXPECT_EQ(WindowProbe(*window).ListSummaryLabel->text(), "Jobs: 2 (" + both + ")");

  window->ListView1->selectRow(0);
  window->DeleteItemAction->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(WindowProbe(*window).ListSummaryLabel->text(),
            "Jobs: 1 (" + QLocale().formattedDataSize(QFileInfo(window->JobList().SourcePath(0)).size()) + ")");

  // After a run the list is counted again, beside the run's summary.
  WindowProbe(*window).JobListSummaryText = "%1 Aufgaben";
  // The caption pattern was replaced just before, and nothing is added or deleted after that, so
  // the new wording can only show up if the run leads to a fresh count.
  ASSERT_TRUE(EncodeAndWait(*window));
  QCoreApplication::processEvents();
  // isHidden tells whether the label itself was hidden, and doesn't depend on the window being on
  // screen as isVisible would.
  EXPECT_FALSE(WindowProbe(*window).ListSummaryLabel->isHidden());
  EXPECT_EQ(WindowProbe(*window).ListSummaryLabel->text(), "1 Aufgaben");
}

}  // namespace
}  // namespace velmo::test
