// The main window as it is created, shown and destroyed: its parts, actions, menus, the stored
// layout and settings, and the exception report of its handlers.
#include "tests/app/mainwindow/WindowFixture.h"

#include "lame_enc/lame_enc.h"
#include "platform/registry/Registry.h"
#include "velmo/app/desktop/VelmoApplication.h"
#include "velmo/diagnostics/Version.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace velmo::test {
namespace {

// Compared as one exact string, so the wording, the \r\n line ends and the blank line all count. A
// change to the prompt's text has to be made here as well.
const QString kPromptText = QStringLiteral(
    "The program encountered with an exception.\r\nAll necessary information is gathered in file "
    "velmo.log.\r\nPlease contact the Product Technical Support for elimination of this problem\r\n\r\n"
    "Would you like to continue runnig this application?");

// Walks the menu in display order and writes a separator as "-", so one list comparison checks the
// items, their order and their grouping. Captions go through ShownText, so the lists do not depend
// on the raw action text.
QStringList MenuTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : ShownText(action->text()));
  return texts;
}

using MainWindow = WindowTest;

// The settings key's entry in the hive: the root's full name, then the key's path.
QString SettingsKeyEntry() { return QStringLiteral("HKEY_LOCAL_MACHINE\\") + kSettingsKeyPath; }

// The table fixes the order as well as the properties: entry i must be the very action at
// ActionList[i].
TEST_F(MainWindow, ActionsHaveTheirCaptionsHintsCategoriesAndShortcuts) {
  const auto window = MakeWindow();
  // This action and the next are looked up by object name. The assertions end the test on a failed
  // lookup, before a null pointer can get into the table and be dereferenced in the loop.
  QAction* const SplitLong = window->findChild<QAction*>("SplitLongAction");
  ASSERT_NE(SplitLong, nullptr);
  QAction* const UseCueSheets = window->findChild<QAction*>("UseCueSheetsAction");
  ASSERT_NE(UseCueSheets, nullptr);
  struct Expected {
    QAction* action;
    const char* name;
    const char* caption;
    const char* hint;
    const char* category;
    QKeySequence shortcut;
  };
  const Expected table[] = {
      {window->AddFiles, "AddFiles", "Add files...", "Add files", "Disabledable", QKeySequence("Ctrl+O")},
      {window->EncodeAction, "EncodeAction", "Encode", "Encode", "Disabledable", QKeySequence("Ctrl+E")},
      {window->EncoderOptions, "EncoderOptions", "Encoder options...", "Encoder Options", "Disabledable", {}},
      {window->DeleteSourceAction, "DeleteSourceAction", "Delete source",
       "Delete source file:\r\nCheck this item if you want the source files \r\nto be deleted after the "
       "encoding operation",
       "Disabledable", QKeySequence("Ctrl+D")},
      {window->DeleteItemAction, "DeleteItemAction", "Delete item", "Delete item", "Disabledable",
       QKeySequence(Qt::Key_Delete)},
      {window->StopEncoding, "StopEncoding", "Stop Encoding", "Stop encoding", "", {}},
      {window->ToggleDirPanel, "ToggleDirPanel", "Directory panel", "Directory panel", "",
       QKeySequence(Qt::Key_F4)},
      {window->AddFolder, "AddFolder", "Add folder\u2026", "Add folder", "Disabledable", QKeySequence("Ctrl+Shift+O")},
      {window->Quit, "Quit", "Quit", "Quit", "", QKeySequence("Ctrl+Q")},
      {window->CopyTagsAction, "CopyTagsAction", "Copy tags", "Copy tags", "Disabledable", {}},
      {window->ReplayGainAction, "ReplayGainAction", "ReplayGain", "ReplayGain", "Disabledable", {}},
      {SplitLong, "SplitLongAction", "Split long files", "Split long files", "Disabledable", {}},
      {UseCueSheets, "UseCueSheetsAction", "Split images by their CUE sheet", "Split images by their CUE sheet",
       "Disabledable", {}},
  };
  // The sizes are asserted first so that the loop cannot index past the end of ActionList. An
  // action added to the window without a row in the table also fails here.
  ASSERT_EQ(WindowProbe(*window).ActionList.size(), qsizetype(std::size(table)));
  for (size_t i = 0; i < std::size(table); ++i) {
    const Expected& e = table[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(WindowProbe(*window).ActionList[qsizetype(i)], e.action);
    EXPECT_EQ(e.action->objectName(), e.name);
    EXPECT_EQ(ShownText(e.action->text()), e.caption);
    EXPECT_EQ(e.action->toolTip(), e.hint);
    EXPECT_EQ(e.action->property("category").toString(), e.category);
    EXPECT_EQ(e.action->shortcut(), e.shortcut);
    // An idle window has nothing to stop, so StopEncoding is the one action expected to be
    // disabled.
    EXPECT_EQ(e.action->isEnabled(), e.action != window->StopEncoding);
  }
  EXPECT_TRUE(window->ToggleDirPanel->isChecked());
  EXPECT_FALSE(window->DeleteSourceAction->isChecked());
  EXPECT_TRUE(window->CopyTagsAction->isCheckable());
  EXPECT_TRUE(window->CopyTagsAction->isChecked());
  EXPECT_TRUE(window->ReplayGainAction->isCheckable());
  EXPECT_FALSE(window->ReplayGainAction->isChecked());
  EXPECT_TRUE(SplitLong->isCheckable());
  EXPECT_TRUE(SplitLong->isChecked()) << "on when nothing is stored";
  EXPECT_TRUE(UseCueSheets->isCheckable());
  EXPECT_TRUE(UseCueSheets->isChecked()) << "on when nothing is stored";
}

TEST_F(MainWindow, MenusAreToolBarButtonsWithTheirItemsInOrder) {
  const auto window = MakeWindow();
  EXPECT_EQ(MenuTexts(window->File1),
            QStringList({"Add files...", "Add folder\u2026", "-", "Encode", "Stop Encoding", "-", "Quit"}));
  EXPECT_EQ(MenuTexts(window->Options1),
            QStringList({"Encoder options...", "Directory panel", "-", "Delete source", "Copy tags", "ReplayGain", "Split long files",
                         "Split images by their CUE sheet", "Jobs at once"}));
  EXPECT_EQ(MenuTexts(window->Help1),
            QStringList({"About...", "Corvina online...", "Check for update...", "Quilby online...", "-",
                         "Corvina products...", "-", "Technical Support..."}));

  EXPECT_EQ(MenuButtons(*window), QStringList({"File", "Options", "Help"}));
  // The titles stay as they are; the buttons underline their first letters for Alt.
  EXPECT_EQ(window->File1->title(), "File");
  QStringList captions;
  // title() returns the text of the menu's action, while iconText() is a separate property of that
  // action. This is how the title can read "File" while the caption for the button is "&File".
  for (QMenu* menu : WindowProbe(*window).MainMenu) captions << menu->menuAction()->iconText();
  EXPECT_EQ(captions, QStringList({"&File", "&Options", "&Help"}));

  // After a menu's title changes, the rebuilt buttons show it.
  window->Options1->setTitle("Optionen");
  // The rebuild is called by hand after the new title is set, and the buttons are read only then.
  // The other two must come out of it unchanged and in the same order.
  WindowProbe(*window).RebuildMenuToolBar();
  EXPECT_EQ(MenuButtons(*window), QStringList({"File", "Optionen", "Help"}));
}

TEST_F(MainWindow, MainToolbarHoldsItsButtonsCheckBoxAndLabel) {
  const auto window = MakeWindow();
  const QList<QAction*> items = WindowProbe(*window).MainToolbar->actions();
  // Asserted, not just expected, because the checks below index items 0 to 9.
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items[0], window->AddFiles);
  EXPECT_EQ(items[1], window->AddFolder);
  EXPECT_EQ(items[2], window->DeleteItemAction);
  EXPECT_EQ(items[3], window->ToggleDirPanel);
  EXPECT_TRUE(items[4]->isSeparator());
  EXPECT_EQ(items[5], window->EncodeAction);
  EXPECT_EQ(items[6], window->StopEncoding);
  EXPECT_TRUE(items[7]->isSeparator());
  // The last two items hold widgets and are not among the window's own actions, so widgetForAction
  // is used to get from the tool bar's item to the widget it shows.
  EXPECT_EQ(WindowProbe(*window).MainToolbar->widgetForAction(items[8]), window->DeleteSourceCheckbox);
  EXPECT_EQ(WindowProbe(*window).MainToolbar->widgetForAction(items[9]), WindowProbe(*window).LameVersion);
  EXPECT_EQ(window->DeleteSourceCheckbox->text(), "Delete source");
  EXPECT_EQ(WindowProbe(*window).LameVersion->width(), 192);
}

TEST_F(MainWindow, StartsIdleWithTitleLabelsAndHiddenBands) {
  const auto window = MakeWindow();
  EXPECT_EQ(window->windowTitle(), "CV MP3 Encoder v" + GetVersionText());
  EXPECT_EQ(WindowProbe(*window).ProgramVersion, GetVersionText());
  // This is the design size. Later tests compare with it to tell that no stored size was applied.
  EXPECT_EQ(window->size(), QSize(793, 574));

  BE_VERSION version{};
  // The library is asked for its numbers at run time, so the expected label follows the encoder
  // that is linked in and needs no edit when that changes.
  beVersion(&version);
  EXPECT_EQ(WindowProbe(*window).LameVersion->text(),
            QString::asprintf("Lame %d.%d (Engine %d.%d)", version.byDLLMajorVersion,
                              version.byDLLMinorVersion, version.byMajorVersion, version.byMinorVersion));
  EXPECT_EQ(WindowProbe(*window).SpeedText, "Speed");
  EXPECT_EQ(WindowProbe(*window).EstimatedText, "Estimated time");
  EXPECT_EQ(WindowProbe(*window).ElapsedText, "Elapsed time");
  EXPECT_EQ(WindowProbe(*window).LanguageCode, "en");
  EXPECT_FALSE(WindowProbe(*window).DeleteSourceFlag);

  EXPECT_TRUE(WindowProbe(*window).ToolBar3->isVisible());
  EXPECT_TRUE(WindowProbe(*window).MainToolbar->isVisible());
  EXPECT_FALSE(WindowProbe(*window).StatusBand->isVisible());
  EXPECT_FALSE(WindowProbe(*window).StatisticsBand->isVisible());
  // The interval is already set at creation although the timer is not running yet.
  EXPECT_EQ(WindowProbe(*window).Timer->interval(), 500);
  EXPECT_FALSE(WindowProbe(*window).Timer->isActive());
  EXPECT_FALSE(window->RunGoingOn());
  for (QLabel* label : {WindowProbe(*window).SpeedLabel, WindowProbe(*window).EstimatedTimeLabel, WindowProbe(*window).ElapsedTimeLabel})
    EXPECT_EQ(label->width(), 200);

  QTableView* list = window->ListView1;
  EXPECT_EQ(list->model()->columnCount(), 7);
  const QStringList captions = {"Name", "Path", "ResultPath", "Progress", "Bytes", "BPS", "Settings"};
  for (int column = 0; column < 7; ++column)
    EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
  // The first six columns take 88 + 5 * 83 = 503 pixels. The seventh is left out here; its right
  // edge is checked after the resize below.
  for (int column = 0; column < 6; ++column) EXPECT_EQ(list->columnWidth(column), column == 0 ? 88 : 83);
  // In a window wider than the columns, the columns reach the list's right edge (the path columns
  // take the spare width, see tests/app/joblist).
  window->resize(1400, 574);
  // Lets pending layout and resize events run, so that the positions read next belong to the new
  // width.
  QCoreApplication::processEvents();
  // The last column's left edge plus its width is the right edge of the whole table. Equality with
  // the viewport's width rules out both an empty strip and columns running past the edge.
  EXPECT_EQ(list->horizontalHeader()->sectionViewportPosition(6) + list->columnWidth(6),
            list->viewport()->width());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(WindowProbe(*window).DirPanel->objectName(), "DirPanel");
  EXPECT_EQ(WindowProbe(*window).DirSplitter->objectName(), "DirSplitter");
  EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 233);
  EXPECT_EQ(window->findChild<QWidget*>("ListView1"), list);
}

// The action, the check box and the flag must agree whichever of them the user works with, so the
// change is started from the action, from the box and from the keyboard.
TEST_F(MainWindow, DeleteSourceTogglesTheActionTheCheckBoxAndTheFlag) {
  const auto window = MakeWindow();
  window->DeleteSourceAction->trigger();
  EXPECT_TRUE(window->DeleteSourceAction->isChecked());
  EXPECT_TRUE(window->DeleteSourceCheckbox->isChecked());
  EXPECT_TRUE(WindowProbe(*window).DeleteSourceFlag);
  window->DeleteSourceAction->trigger();
  EXPECT_FALSE(window->DeleteSourceAction->isChecked());
  EXPECT_FALSE(window->DeleteSourceCheckbox->isChecked());
  EXPECT_FALSE(WindowProbe(*window).DeleteSourceFlag);

  // The box is clicked with a real mouse event, which tests the opposite direction: from the box
  // to the action and the flag.
  QTest::mouseClick(window->DeleteSourceCheckbox, Qt::LeftButton);
  EXPECT_TRUE(window->DeleteSourceAction->isChecked());
  EXPECT_TRUE(WindowProbe(*window).DeleteSourceFlag);
  // The click above left the choice on, so this single Ctrl+D has to turn it off.
  QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(window->DeleteSourceCheckbox->isChecked());
  EXPECT_FALSE(WindowProbe(*window).DeleteSourceFlag);
}

TEST_F(MainWindow, F4HidesAndShowsTheDirectoryPanel) {
  const auto window = MakeWindow();
  // The key goes to the list and not to the window itself, which shows that the shortcut works
  // from the child widget. The splitter has to disappear together with the panel, and both return
  // on the second press.
  QTest::keyClick(window->ListView1, Qt::Key_F4);
  EXPECT_FALSE(window->ToggleDirPanel->isChecked());
  EXPECT_FALSE(WindowProbe(*window).DirPanel->isVisible());
  EXPECT_FALSE(WindowProbe(*window).DirSplitter->isVisible());
  QTest::keyClick(window->ListView1, Qt::Key_F4);
  EXPECT_TRUE(WindowProbe(*window).DirPanel->isVisible());
  EXPECT_TRUE(WindowProbe(*window).DirSplitter->isVisible());
}

// Each case stores its values before the window is made, since they are read at creation, and then
// looks at the settings a newly added row receives.
TEST_F(MainWindow, StoredEncoderChoicesBecomeTheSettingsOfNewRows) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    int32_t vbr;
    uint32_t bitrate;
    uint32_t maxBitrate;
    int32_t mode;
  };
  // Stored bit rates are positions in a list, not rates: 5 gives 48 and 13 gives 192. The flag is
  // -1 for on and 0 for off. In the second case VBR is off, so the stored MaxBitrate of 16 has no
  // effect and the default maximum stays.
  const Case cases[] = {
      {"vbr", {{"EnableVBR", "1"}, {"MinBitrate", "5"}, {"MaxBitrate", "13"}}, -1, 48, 192, DefaultSettings.nMode},
      {"cbr keeps limits unread",
       {{"EnableVBR", "0"}, {"Bitrate", "13"}, {"MinBitrate", "0"}, {"MaxBitrate", "16"}}, 0, 192,
       DefaultSettings.dwMaxBitrate, DefaultSettings.nMode},
      {"mono", {{"SMode", "2"}}, 0, DefaultSettings.dwBitrate, DefaultSettings.dwMaxBitrate, BE_MP3_MODE_MONO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.createSettingsKey(installDir_.path());
    for (const auto& [name, value] : c.values) StoreValue(name, "REG_DWORD", value);
    const auto window = MakeWindow();
    const int row = window->AddJobRow(MakeWav("a.wav", 44100, 2, 0.1));
    const EncoderSettings& settings = window->JobList().Settings(row);
    EXPECT_EQ(settings.bEnableVBR, c.vbr);
    // The VBR header follows the VBR choice; no stored value of its own is given in these cases.
    EXPECT_EQ(settings.bWriteVBRHeader, c.vbr);
    EXPECT_EQ(settings.dwBitrate, c.bitrate);
    EXPECT_EQ(settings.dwMaxBitrate, c.maxBitrate);
    EXPECT_EQ(settings.nMode, c.mode);
    // The case's values are removed so that they do not reach the next one. Without this, the
    // "mono" case would find the Bitrate of the case before it, although it expects the default
    // rate.
    for (const auto& [name, value] : c.values)
      registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full)
          ->deleteValue(name);
  }
}

// Goes round once: values in the key shape the window, the window is changed, and its destruction
// writes the layout back to the key.
TEST_F(MainWindow, LayoutIsRestoredAtCreationAndSavedAtDestruction) {
  StoreValue("Column2", "REG_DWORD", "150");
  StoreValue("MWidth", "REG_DWORD", "720");
  StoreValue("MHeight", "REG_DWORD", "530");
  StoreValue("DPWidth", "REG_DWORD", "180");
  StoreValue("Dir", "REG_SZ", "/usr");
  {
    // The window lives in its own block because saving happens when it is destroyed. The key is
    // read after the block, when the new values are there.
    auto window = MakeWindow();
    EXPECT_EQ(window->ListView1->columnWidth(0), 88);
    EXPECT_EQ(window->size(), QSize(720, 530));
    EXPECT_EQ(WindowProbe(*window).DirPanel->width(), 180);
    EXPECT_EQ(window->SelectedDirectory(), "/usr");
    // At 720 pixels the stored width gives way to the other columns (tests/app/joblist); given the
    // room, the column has it.
    window->resize(1400, 530);
    QCoreApplication::processEvents();
    EXPECT_GE(window->ListView1->columnWidth(2), 150);
    // This width and the size set next stand for a user's changes. They differ from the stored
    // values, so finding them in the key proves that they were saved.
    window->ListView1->setColumnWidth(4, 99);
    window->resize(820, 610);
  }
  const auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::ReadOnly);
  ASSERT_TRUE(key);
  // Column 2 keeps its stored 150 and column 4 has the new 99; the others have their defaults. The
  // widths saved are the chosen ones, not those on screen, where column 2 may be narrower or wider
  // than 150.
  const int expectedColumns[] = {88, 83, 150, 83, 99, 83};
  for (int column = 0; column < 6; ++column)
    EXPECT_EQ(key->readInteger("Column" + QString::number(column)), quint32(expectedColumns[column]));
  EXPECT_EQ(key->readInteger("MWidth"), 820u);
  EXPECT_EQ(key->readInteger("MHeight"), 610u);
  // The directory and the panel's width were not changed, so they must come back exactly as they
  // were stored.
  EXPECT_EQ(key->readString("Dir"), "/usr");
  EXPECT_EQ(key->readInteger("DPWidth"), 180u);
}

TEST_F(MainWindow, AStoredSizeLargerThanTheScreenIsCutToIt) {
  StoreValue("MWidth", "REG_DWORD", "65535");
  StoreValue("MHeight", "REG_DWORD", "65535");
  const auto window = MakeWindow();
  // The available area leaves out what the desktop keeps for itself, such as a task bar, so it can
  // be smaller than the full screen.
  const QRect area = window->screen()->availableGeometry();
  EXPECT_LE(window->width(), area.width());
  EXPECT_LE(window->height(), area.height());
  // The window manager's frame comes on top of the stored size; the window itself starts on screen.
  EXPECT_TRUE(area.contains(window->geometry().topLeft()));
}

TEST_F(MainWindow, WithoutTheSettingsKeyNothingIsLoadedOrSaved) {
  ScopedRegistry empty;  // a hive without the key
  {
    // The window is destroyed at the end of this block, before the hive is looked at, so anything
    // its destruction wrote would be seen.
    const auto window = MakeWindow();
    EXPECT_EQ(window->size(), QSize(793, 574));
    const int row = window->AddJobRow(MakeWav("a.wav", 44100, 2, 0.1));
    // Comparing the bytes covers the whole structure at once, including fields that no other check
    // here names.
    EXPECT_EQ(std::memcmp(&window->JobList().Settings(row), &DefaultSettings, sizeof(EncoderSettings)), 0);
  }
  EXPECT_TRUE(empty.contents().isEmpty());
}

TEST_F(MainWindow, AHiveOverItsBoundsCountsAsAbsentAndIsLeftAsItIs) {
  // This width is the marker: had the hive been read, the window would be 900 wide and not 793.
  StoreValue("MWidth", "REG_DWORD", "900");
  // The same hive with one more value of 50 MB: a valid hive, but beyond what a hive can be.
  QJsonObject keys = QJsonDocument::fromJson(registry_.contents()).object();
  // The hive is a JSON object of keys, each an object of values. Qt hands out copies of nested
  // objects, so the changed values have to be inserted back under the key below.
  QJsonObject values = keys.value(SettingsKeyEntry()).toObject();
  // 50 * 1024 * 1024 is 52,428,800 characters, each taking one byte in the file.
  values.insert("Big", QJsonObject{{"type", "REG_SZ"}, {"data", QString(50 * 1024 * 1024, u'x')}});
  keys.insert(SettingsKeyEntry(), values);
  const QByteArray hive = QJsonDocument(keys).toJson(QJsonDocument::Compact);
  QFile file(registry_.path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // A short write would leave a broken hive and test something else, so the full length is
  // asserted. Closing the file then flushes it before the window opens it.
  ASSERT_EQ(file.write(hive), hive.size());
  file.close();
  {
    const auto window = MakeWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(793, 574));
    // Gives the window a layout that differs from the stored one, so that a save at its
    // destruction would change the file.
    window->resize(820, 610);
  }
  // Written as a plain truth check because EXPECT_EQ would print both hives, over 50 MB each, on
  // failure.
  EXPECT_TRUE(registry_.contents() == hive);
  // A hive counted as absent is no exception, so the user is asked nothing.
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
}

// Bitrate is stored as text where a number is expected. MWidth is valid, and its being ignored
// shows where loading ended.
TEST_F(MainWindow, AStoredValueOfTheWrongTypeIsReportedAndTheWindowOpens) {
  StoreValue("Bitrate", "REG_SZ", "128");
  StoreValue("MWidth", "REG_DWORD", "900");
  const auto window = MakeWindow();
  // Asserted because the first recorded call is read next. The count also shows that one faulty
  // value leads to one prompt, not several.
  ASSERT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(prompts_.calls()[0].text, kPromptText);
  EXPECT_EQ(prompts_.calls()[0].caption, "CV MP3 Encoder v" + GetVersionText());
  const QString log = Log();
  // The time and the details in between differ from run to run, so only the fixed opening and
  // closing lines of the entry are compared.
  EXPECT_TRUE(log.startsWith("---Exception info---\r\n DateTime: ")) << log.toStdString();
  EXPECT_TRUE(log.endsWith("\r\n---Excepiton info---\r\n\r\n")) << log.toStdString();
  // The load stopped at the faulty value: the window keeps its design size.
  EXPECT_EQ(window->size(), QSize(793, 574));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, ExceptionsEscapingAnEventHandlerReachTheReport) {
  const auto window = MakeWindow();
  // The handler only throws, so its return type has to be written out; it would otherwise be
  // deduced as void. DeliverGuarded catches the exception, reports it and returns false for an
  // event that was not handled.
  const bool handled = VelmoApplication::DeliverGuarded([]() -> bool { throw Exception("Kaputt"); });
  EXPECT_FALSE(handled);
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  const QString log = Log();
  // The exception's class and message are checked in full, but the address only by its label,
  // since its value is not fixed.
  EXPECT_TRUE(log.contains("\r\n Exception: Exception\r\n Msg:Kaputt\r\n Address: ")) << log.toStdString();
}

}  // namespace
}  // namespace velmo::test
