// The language step on the real main window: language.xml in the installation folder translates the
// window, its menus and tool bars, the list columns and the options dialog when the window is first
// shown, and gives the language code and the prefixes the run and the scan use afterwards.
#include "tests/app/language/FileTexts.h"
#include "velmo/app/core/RowSettingsText.h"
#include "tests/app/mainwindow/WindowFixture.h"
#include "tests/app/options/DialogDriver.h"
#include "velmo/app/help/HelpMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyle>
#include <QApplication>
#include <QDomDocument>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <sndfile.h>

namespace velmo::test {
namespace {

// The folder is a compile-time literal joined to the rest of the path, so only %1 is filled at run
// time: "fr" gives languages/fr.xml below the data source folder. Nothing here checks that the
// file exists.
QString ShippedFile(const QString& language) {
  return QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(language);
}

// Initialised before main. That is sound because ShippedFile works from a literal and needs no
// other global object or QApplication.
const QString kFrench = ShippedFile("fr");

// An empty result means either an empty file or one that could not be opened; callers learn which
// only from their later checks.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of a stored variable of a language file.
QString Variable(const QDomDocument& file, const char* name) {
  // QDom answers a missing child with a null element, whose attribute is an empty string. A
  // variable the file lacks therefore reads as empty instead of failing at this point, and a test
  // that depends on the text has to check that itself.
  return file.documentElement().firstChildElement("Velmo").firstChildElement("XStoredVariables")
      .firstChildElement(name).attribute("Value");
}

// The tests that expect English skip these entries in their loops over the file's texts and
// compare the window's own fields, such as SpeedText, with the built-in words instead.
bool IsVariable(const FileText& text) { return text.where.startsWith("Velmo/XStoredVariables/"); }

// Tests of the language step. The order is fixed: the file has to be in the installation folder
// before the window is first shown, because that showing applies it. Tests that compare before and
// after use Unshown and then Show; those that only need the translated window take it from
// MakeWindow.
class LanguageWindow : public WindowTest {
 protected:
  // WriteOnly truncates, so a test that loops over several files replaces the last one. The file
  // is flushed and closed when this function returns, before a window can read it. A failed ASSERT
  // leaves only this helper: the test is marked as failed but its body goes on.
  void InstallLanguageFile(const QByteArray& contents) {
    QFile file(installDir_.filePath("language.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), contents.size());
  }
  // The window before its first showing, when it still has its built-in texts.
  static std::unique_ptr<TVelmoMain> Unshown() { return std::make_unique<TVelmoMain>(); }
  // Waits until the window is active, so the events of the first showing have been handled before
  // a test reads any text.
  static void Show(TVelmoMain& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // FileText::shown reads the window afresh on each call, so the texts of one moment have to be
  // copied out to be compared later. The key is the text's place in the file; the tests look it up
  // with at(), which throws for a place that was not captured.
  static std::map<QString, QString> Snapshot(const std::vector<FileText>& texts) {
    std::map<QString, QString> shown;
    for (const FileText& text : texts) shown[text.where] = text.shown();
    return shown;
  }
  // The address the update check opens, as its query items.
  QUrlQuery UpdateCheck(TVelmoMain& window) {
    // The recorder keeps every call since the test began, so only the difference counts. Exactly
    // one new call also means that the last recorded one is the address opened here.
    const int before = prompts_.count("openAddress");
    WindowProbe(window).Help->Checkforupdate1->trigger();
    EXPECT_EQ(prompts_.count("openAddress"), before + 1);
    return QUrlQuery(QUrl(prompts_.calls().back().text));
  }
};

// Each TEST_P below runs once per language code, and GetParam() is both the name of the shipped
// file and the code the window must report.
class ShippedLanguageOnWindow : public LanguageWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedLanguageOnWindow, EveryTextOfTheFileShowsOnTheWindowAndTheDialog) {
  const QString path = ShippedFile(GetParam());
  InstallLanguageFile(ReadBytes(path));
  const QDomDocument file = ReadXml(path);
  const auto window = Unshown();
  // The entries hold functions that read this window, so they must not be used after it is gone.
  // An empty list would let the loops below pass without comparing anything, hence the assertion
  // that follows.
  const std::vector<FileText> texts = TextsOfFile(file, *window);
  ASSERT_FALSE(texts.empty());
  // Taken before Show, while the window still has its built-in texts; afterwards they could no
  // longer be read from it.
  const std::map<QString, QString> english = Snapshot(texts);

  Show(*window);

  // A language step that fails asks through this prompt, so a count of zero shows that the file
  // was read to its end without complaint. The log is printed to give the reason if not.
  EXPECT_EQ(prompts_.count("askYesNo"), 0) << Log().toStdString();
  for (const FileText& text : texts) {
    // The per-core item of the Jobs menu shows its caption followed by the core count.
    const QString expected = text.where.contains("JobsPerCoreItem")
                                 ? text.expected + QStringLiteral(" (%1)").arg(JobsPerCore())
                                 : text.expected;
    EXPECT_EQ(text.shown(), expected) << text.where.toStdString();
  }
  // The file translates what it names and nothing else: the title keeps the version.
  EXPECT_EQ(window->windowTitle(), "CV MP3 Encoder v" + WindowProbe(*window).ProgramVersion);
  // Two separate conditions: the window takes its code from the root's Language attribute, and
  // that attribute agrees with the file's name. A German file that still said "fr" would pass the
  // first and fail the second.
  EXPECT_EQ(WindowProbe(*window).LanguageCode, file.documentElement().attribute("Language"));
  EXPECT_EQ(WindowProbe(*window).LanguageCode, GetParam());

  // The menu tool bar shows the translated menus, each button still opening its menu.
  EXPECT_EQ(MenuButtons(*window),
            QStringList({window->File1->title(), window->Options1->title(), window->Help1->title()}));
  // The comparison above would also hold if both the buttons and the menus had stayed English;
  // this one rules that out.
  EXPECT_NE(MenuButtons(*window), QStringList({"File", "Options", "Help"}));
  // Tool-bar buttons and the check box follow their translated actions.
  for (QAction* action : {window->AddFiles, window->DeleteItemAction, window->EncodeAction, window->StopEncoding}) {
    SCOPED_TRACE(action->objectName().toStdString());
    const auto* button = qobject_cast<QToolButton*>(WindowProbe(*window).MainToolbar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), action->toolTip());
    // Equal tool tips alone would not prove a translation, so the text must also differ from the
    // English one. Because at() throws for an unknown key, each of these four actions needs a Hint
    // in every shipped file.
    EXPECT_NE(button->toolTip(), english.at("Velmo/" + action->objectName() + "/Hint"));
  }
  EXPECT_EQ(window->DeleteSourceCheckbox->toolTip(), window->DeleteSourceAction->toolTip());
}

// The Settings column names a row's mode and quality with the options dialog's own words, in every
// language, and is wide enough for them.
TEST_P(ShippedLanguageOnWindow, TheSettingsColumnSaysWhatTheOptionsDialogShows) {
  InstallLanguageFile(ReadBytes(ShippedFile(GetParam())));
  const auto window = MakeWindow();
  const int row = window->AddJobRow(MakeWav("a.wav", 8000, 1, 0.1));
  const TProperties& dialog = *WindowProbe(*window).Properties;
  // Buttons and modes are paired by position: button n must stand for ModeTable[n], and item n of
  // the quality box for QualityTable[n]. The two size checks keep the indexing below in range; a
  // change of order on one side shows up as a wrong text.
  const QList<QRadioButton*> modes = dialog.StereoMode->findChildren<QRadioButton*>();
  ASSERT_EQ(modes.size(), qsizetype(ModeTable.size()));
  ASSERT_EQ(dialog.QualityValue->count(), int(QualityTable.size()));
  const QTableView& list = *window->ListView1;
  // Qt's item views leave the focus frame margin plus one pixel on each side of a cell's text.
  // With a style margin of 2 that makes 2 * (2 + 1) = 6 pixels on top of the text's own width.
  const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
  for (size_t mode = 0; mode < ModeTable.size(); ++mode)
    for (size_t quality = 0; quality < QualityTable.size(); ++quality) {
      // A reference into the list, so the assignments change the row itself and the next data()
      // call builds its text from them. Bit rate and VBR stay the same throughout, which leaves
      // the mode and quality words as the only parts that vary.
      EncoderSettings& settings = window->JobList().Settings(row);
      settings.bEnableVBR = RecordBool(false);
      settings.dwBitrate = 320;
      settings.nMode = ModeTable[mode];
      settings.nPreset = QualityTable[quality];
      const QString shown = window->JobList().data(window->JobList().index(row, SettingsColumn)).toString();
      EXPECT_EQ(shown, "CBR 320 " + modes[qsizetype(mode)]->text() + " " + dialog.QualityValue->itemText(int(quality)));
      // The column is never resized in these loops, so one width has to hold the longest
      // combination of the language.
      EXPECT_LE(list.fontMetrics().horizontalAdvance(shown) + margins, list.columnWidth(SettingsColumn)) << qPrintable(shown);
    }
}

// At the default width, the list's job count beside it never takes the room the last run's summary
// needs.
TEST_P(ShippedLanguageOnWindow, TheJobCountLeavesTheRunSummaryItsRoom) {
  InstallLanguageFile(ReadBytes(ShippedFile(GetParam())));
  const auto window = MakeWindow();
  // The room for the two labels depends on the window's width, so the test first makes sure that
  // it really starts from the default.
  ASSERT_EQ(window->width(), 793);
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) window->AddJobRow(MakeWav(name, 8000, 1, 0.1));
  ASSERT_TRUE(EncodeAndWait(*window));
  window->AddJobRow(MakeWav("d.wav", 8000, 1, 0.1));  // the list changes after the run: its count shows
  QTest::qWait(20);
  const QLabel& summary = *WindowProbe(*window).RunSummaryLabel;
  const QLabel& count = *WindowProbe(*window).ListSummaryLabel;
  ASSERT_TRUE(summary.isVisible());
  ASSERT_TRUE(count.isVisible());
  // The summary has its whole text, or all the room beside the time labels and the count none.
  const int needed = summary.fontMetrics().horizontalAdvance(summary.text());
  // Suppose the summary needs 300 pixels. With 200 for it, the count must have 0. With 280 for it
  // and 50 for the count, this check fails, and so does the next one, as min(300, 330) is 300.
  // With 300 and 50 both hold.
  if (summary.width() < needed) EXPECT_EQ(count.width(), 0) << qPrintable(summary.text());
  EXPECT_GE(summary.width(), std::min(needed, summary.width() + count.width())) << qPrintable(summary.text());
  // Given the room, both show whole.
  window->resize(1400, window->height());
  // The layout follows the resize through the event loop, so the widths are read only after it has
  // had a turn.
  QTest::qWait(20);
  EXPECT_GE(summary.width(), needed);
  EXPECT_GE(count.width(), count.fontMetrics().horizontalAdvance(count.text()));
}

// A further language needs its code here and a shipped file of that name whose root carries the
// same code; it then goes through each TEST_P above.
INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageOnWindow, ::testing::Values("fr", "de"));

TEST_F(LanguageWindow, FrenchReplacesTheEnglishTexts) {
  InstallLanguageFile(ReadBytes(kFrench));
  const auto window = Unshown();
  // One text on the window with its wording before and after the first showing. The literals are
  // UTF-8 bytes, which is why the comparisons decode them with fromUtf8.
  struct Spot {
    std::function<QString()> shown;
    const char* english;
    const char* french;
  };
  // The lambdas capture the window by reference and read it when called, so the same table serves
  // both loops below.
  const Spot spots[] = {
      {[&] { return ShownText(window->AddFiles->text()); }, "Add files...", "Ajouter des fichiers..."},
      {[&] { return window->EncoderOptions->toolTip(); }, "Encoder Options", "Options de l'encodeur"},
      {[&] { return MenuButtons(*window).join('|'); }, "File|Options|Help", "Fichier|Options|Aide"},
      {[&] { return ShownText(WindowProbe(*window).Help->Checkforupdate1->text()); }, "Check for update...",
       "Rechercher une mise à jour..."},
      {[&] { return window->JobList().headerData(ResultPathColumn, Qt::Horizontal).toString(); },
       "ResultPath", "Fichier MP3"},
      {[&] { return window->DirPanelName->text(); }, " Directory panel", " Panneau des dossiers"},
      {[&] { return WindowProbe(*window).Properties->Label1->text(); }, "Destination directory:",
       "Dossier de destination :"},
      {[&] { return WindowProbe(*window).Properties->Button2->text(); }, "Cancel", "Annuler"},
      {[&] { return window->JobList().headerData(SettingsColumn, Qt::Horizontal, Qt::ToolTipRole).toString(); },
       "The encoding each job gets; the quality is the preset LAME is given",
       "L'encodage de chaque tâche ; la qualité est le préréglage que reçoit LAME"},
  };
  // Checking the English first shows that a French match afterwards comes from the language step
  // and was not there from the start.
  for (const Spot& spot : spots) EXPECT_EQ(spot.shown(), QString::fromUtf8(spot.english));
  Show(*window);
  for (const Spot& spot : spots) EXPECT_EQ(spot.shown(), QString::fromUtf8(spot.french));
}

TEST_F(LanguageWindow, TheOptionsDialogShowsFrenchWhileItsCaptionFollowsTheSelection) {
  InstallLanguageFile(ReadBytes(kFrench));
  const QDomDocument file = ReadXml(kFrench);
  const QString frenchCaption =
      file.documentElement().firstChildElement("PropertiesPopup").attribute("Caption");
  const auto window = MakeWindow();
  AddFilesThroughDialog(*window, {MakeWav("a.wav", 8000, 1, 0.1), MakeWav("b.wav", 8000, 1, 0.1)});

  struct Case {
    const char* name;
    bool selectAll;
    QString title;
  };
  // The order matters: nothing deselects the rows again, so the case without a selection has to
  // come first. The second title counts the two rows added above and stays English, because code
  // builds it and not the file.
  const Case cases[] = {{"no row selected: the translated caption", false, frenchCaption},
                        {"rows selected: the caption built in code", true, "Properties: 2 files"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.selectAll) window->ListView1->selectAll();
    QString label, cancel;
    // The driver has to exist before the action is triggered, since its callback works on the open
    // dialog. It copies the texts while they are on show and then cancels, which leaves both rows
    // as they were.
    DialogDriver driver(*WindowProbe(*window).Properties, [&](TProperties& d) {
      label = d.Label1->text();
      cancel = d.Button2->text();
      ClickCancel(d);
    });
    window->EncoderOptions->trigger();
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(driver.titleAtShow, c.title);
    EXPECT_EQ(label, "Dossier de destination :");
    EXPECT_EQ(cancel, "Annuler");
  }
}

TEST_F(LanguageWindow, RunsShowTheFrenchPrefixes) {
  InstallLanguageFile(ReadBytes(kFrench));
  const QDomDocument file = ReadXml(kFrench);
  struct Case {
    const char* name;
    bool fromEnvironment;  // started by the first showing, before the language step
  };
  const Case cases[] = {{"a run started with Encode", false}, {"the start-up run", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString wav = MakeWav(QString::fromUtf8(c.name).replace(' ', '_') + ".wav", 44100, 2, 3.0);
    // The variable must be set before the window is shown, as that showing starts the run. It is
    // removed right after Show so that no later window in this process starts a run of its own.
    if (c.fromEnvironment) qputenv("VELMO_AUTOENCODE_FILES", QFile::encodeName(wav));
    const auto window = Unshown();
    bool waited = false;
    CellRecorder recorder(window->JobList());
    recorder.onChange = [&](const CellRecorder::Change& change) {
      // The wait happens once, at the first progress beyond "0%". The flag is raised before the
      // wait because qWait runs the event loop, where another progress change could call this
      // function again and nest a second wait.
      if (waited || change.column != ProgressColumn || change.text == "0%") return;
      waited = true;
      QTest::qWait(650);  // inside a progress display: the elapsed-time timer fires meanwhile
    };
    Show(*window);
    qunsetenv("VELMO_AUTOENCODE_FILES");
    if (!c.fromEnvironment) {
      AddFilesThroughDialog(*window, {wav});
      window->EncodeAction->trigger();
    }
    ASSERT_TRUE(window->RunGoingOn());
    ASSERT_TRUE(WaitForRunEnd(*window));
    ASSERT_TRUE(waited);

    // Each label is paired with the name of its variable in the file, so the expected prefix comes
    // from the file and not from the window.
    const std::pair<QLabel*, const char*> labels[] = {{WindowProbe(*window).SpeedLabel, "Speed"},
                                                       {WindowProbe(*window).ElapsedTimeLabel, "ElapsedTime"},
                                                       {WindowProbe(*window).EstimatedTimeLabel, "EstimatedTime"}};
    for (const auto& [label, variable] : labels) {
      SCOPED_TRACE(variable);
      const QString prefix = Variable(file, variable) + ": ";
      EXPECT_TRUE(label->text().startsWith(prefix)) << label->text().toStdString();
      // Something has to follow the prefix: a label that shows nothing but "Vitesse: " would pass
      // the check above and fail here.
      EXPECT_GT(label->text().size(), prefix.size());
    }
    // A fixed word beside the value read from the file: if the variable were missing, the prefix
    // above would shrink to ": ", and this line would still ask for French.
    EXPECT_TRUE(WindowProbe(*window).SpeedLabel->text().startsWith("Vitesse: "));
    EXPECT_NEAR(ProbeDuration(wav.left(wav.size() - 4) + ".mp3"), 3.0, 0.1);
  }
}

TEST_F(LanguageWindow, TheFolderScanCountsUnderTheFrenchPrefix) {
  InstallLanguageFile(ReadBytes(kFrench));
  const QDomDocument file = ReadXml(kFrench);
  // mkpath makes take.wav a folder. The scan takes it by its name, so it counts and gets a row
  // like a.wav, which gives the 2 in the counter and the 2 rows below; as it holds no sound,
  // probing it brings up the message.
  ASSERT_TRUE(QDir(files_.path()).mkpath("tree/take.wav"));  // its probe message shows the counter
  WriteWav(FilePath("tree/a.wav"), 8000, 1, 0.02);
  const auto window = MakeWindow();
  const QString frenchCaption = window->DirPanelName->text();
  auto* folders = qobject_cast<QFileSystemModel*>(WindowProbe(*window).DirectoryTreeView->model());
  ASSERT_NE(folders, nullptr);
  WindowProbe(*window).DirectoryTreeView->setCurrentIndex(folders->index(FilePath("tree")));
  ASSERT_EQ(window->SelectedDirectory(), FilePath("tree"));

  QString captionAtMessage;
  // The counter is on the panel only while the scan runs, so its text is caught from inside the
  // prompt, when the scan is halted. The hook refers to a local string and is taken off again
  // right after the scan, because prompts_ belongs to the fixture and outlives that string.
  prompts_.onCall = [&](const RecordingPrompts::Call&) { captionAtMessage = window->DirPanelName->text(); };
  QTest::keyClick(WindowProbe(*window).DirectoryTreeView, Qt::Key_Return);
  prompts_.onCall = nullptr;

  EXPECT_EQ(captionAtMessage, Variable(file, "ScanningDirInfoLocale") + ": 2");
  EXPECT_EQ(window->DirPanelName->text(), frenchCaption);
  EXPECT_EQ(frenchCaption, " Panneau des dossiers");
  EXPECT_EQ(window->JobList().rowCount(), 2);
}

TEST_F(LanguageWindow, ASheetWhoseImageIsMissingIsReportedInFrench) {
  InstallLanguageFile(ReadBytes(kFrench));
  const QDomDocument file = ReadXml(kFrench);
  QFile sheet(FilePath("lost.cue"));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  // The sheet names an image that this test never writes, so gone.wav cannot be found beside it.
  sheet.write("FILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sheet.close();
  const auto window = MakeWindow();
  AddFilesThroughDialog(*window, {FilePath("lost.cue")});
  // The two-argument form of arg() fills %1 and %2 in one pass, so a percent sign in the path
  // could not be taken for a place marker.
  const QString french = Variable(file, "CueImageMissing").arg(FilePath("lost.cue"), "gone.wav");
  EXPECT_EQ(french, FilePath("lost.cue") + " désigne gone.wav, qui ne se trouve pas à côté");
  EXPECT_EQ(Log().count(french), 1) << Log().toStdString();
}

TEST_F(LanguageWindow, ACaptionOnTheMainWindowHoldsUntilARunSetsTheTitle) {
  // The smallest useful file: a caption for the window, with neither components nor stored
  // variables. Its root is not named like that of the shipped files.
  InstallLanguageFile(R"(<L Language="fr"><Velmo Caption="Encodeur MP3"/></L>)");
  const auto window = MakeWindow();
  EXPECT_EQ(window->windowTitle(), "Encodeur MP3");
  AddFilesThroughDialog(*window, {MakeWav("a.wav", 8000, 1, 0.2)});
  ASSERT_TRUE(EncodeAndWait(*window));
  EXPECT_EQ(window->windowTitle(), "CV MP3 Encoder v" + WindowProbe(*window).ProgramVersion);
  // A file without stored variables empties the prefixes.
  EXPECT_EQ(WindowProbe(*window).SpeedText, "");
  EXPECT_TRUE(WindowProbe(*window).SpeedLabel->text().startsWith(": ")) << WindowProbe(*window).SpeedLabel->text().toStdString();
}

TEST_F(LanguageWindow, TheCheckBoxKeepsItsOwnTranslatedTextsThroughARun) {
  // The action's entry stands before the check box's. A new caption on the action is passed on to
  // the check box, as the end of this test shows, so the box's own texts hold only because they
  // are applied afterwards.
  InstallLanguageFile(R"(<L Language="fr"><Velmo><Components>
      <A Name="DeleteSourceAction" Caption="Supprimer la source" Hint="Supprimer le fichier source"/>
      <C Name="DeleteSourceCheckbox" Caption="Effacer la source" Hint="Effacer après l'encodage"/>
    </Components></Velmo></L>)");
  const auto window = MakeWindow();
  ASSERT_EQ(window->DeleteSourceCheckbox->text(), "Effacer la source");
  AddFilesThroughDialog(*window, {MakeWav("a.wav", 8000, 1, 0.2)});
  // Starts as true, so the test also fails if the recorder never sees any progress.
  bool enabledDuringRun = true;
  CellRecorder recorder(window->JobList());
  recorder.onChange = [&](const CellRecorder::Change& change) {
    if (change.column == ProgressColumn && change.text != "0%")
      enabledDuringRun = window->DeleteSourceCheckbox->isEnabled();
  };
  window->DeleteSourceAction->trigger();  // checked by its action
  ASSERT_TRUE(EncodeAndWait(*window));
  // The check box followed its action's state, and kept its own texts.
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(window->DeleteSourceCheckbox->isEnabled());
  EXPECT_TRUE(window->DeleteSourceCheckbox->isChecked());
  EXPECT_EQ(window->DeleteSourceCheckbox->text(), "Effacer la source");
  EXPECT_EQ(window->DeleteSourceCheckbox->toolTip(), QString::fromUtf8("Effacer après l'encodage"));
  // A later change of the action's caption reaches the check box, as before.
  window->DeleteSourceAction->setText("Supprimer");
  EXPECT_EQ(window->DeleteSourceCheckbox->text(), "Supprimer");
}

TEST_F(LanguageWindow, TheHelpMenuCarriesTheFileLanguage) {
  InstallLanguageFile(ReadBytes(kFrench));
  const auto window = MakeWindow();
  EXPECT_EQ(WindowProbe(*window).LanguageCode, "fr");
  const QUrlQuery update = UpdateCheck(*window);
  EXPECT_EQ(update.queryItemValue("lng"), "fr");
  // FullyDecoded undoes the percent-encoding of the address, so the value can be compared with
  // plain text.
  EXPECT_EQ(update.queryItemValue("ver", QUrl::FullyDecoded), WindowProbe(*window).ProgramVersion);

  WindowProbe(*window).Help->echnicalSupport1->trigger();
  const QUrlQuery mail(QUrl(prompts_.calls().back().text));
  EXPECT_TRUE(mail.queryItemValue("Subject", QUrl::FullyDecoded).endsWith(" (fr)"))
      << prompts_.calls().back().text.toStdString();
}

TEST_F(LanguageWindow, WithoutALanguageFileEverythingStaysEnglish) {
  // The French file is not installed here; it only supplies the list of places on the window to
  // look at.
  const QDomDocument file = ReadXml(kFrench);
  const auto window = Unshown();
  const std::vector<FileText> texts = TextsOfFile(file, *window);
  const std::map<QString, QString> english = Snapshot(texts);
  Show(*window);

  for (const FileText& text : texts) {
    if (IsVariable(text)) continue;
    EXPECT_EQ(text.shown(), english.at(text.where)) << text.where.toStdString();
  }
  EXPECT_EQ(MenuButtons(*window), QStringList({"File", "Options", "Help"}));
  EXPECT_EQ(ShownText(window->AddFiles->text()), "Add files...");
  EXPECT_EQ(WindowProbe(*window).Properties->windowTitle(), "Properties");
  EXPECT_EQ(WindowProbe(*window).LanguageCode, "en");
  EXPECT_EQ(WindowProbe(*window).SpeedText, "Speed");
  EXPECT_EQ(WindowProbe(*window).ElapsedText, "Elapsed time");
  EXPECT_EQ(WindowProbe(*window).EstimatedText, "Estimated time");
  // Unlike the other three prefixes, the scan's has no built-in English word and stays empty until
  // a language file sets it.
  EXPECT_EQ(WindowProbe(*window).ScanningText, "");
  EXPECT_EQ(UpdateCheck(*window).queryItemValue("lng"), "en");
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
  EXPECT_TRUE(Log().isEmpty());
}

TEST_F(LanguageWindow, AMalformedFileIsReportedAndTheWindowOpensInEnglish) {
  struct Case {
    const char* name;
    QByteArray contents;
    const char* reason;  // in the report
  };
  const QByteArray french = ReadBytes(kFrench);
  const QByteArray end = "</VelmoLanguage>";
  // The French file with more inside its root: it would translate the window if it were read.
  const auto frenchWith = [&](const QByteArray& inside) {
    return QByteArray(french).replace(end, inside + end);
  };
  const int deep = 100000;
  // The first three cases are not XML documents at all or break off too early. The last two have
  // balanced tags and a proper comment, so they can be refused only for their depth or size:
  // 100,000 nested elements against 64 levels, and 104,857,600 spaces against 1 MB.
  const Case cases[] = {
      {"cut short", french.left(french.indexOf("<PropertiesPopup")), "not well-formed"},
      {"not XML at all", "Langue: français\n", "not well-formed"},
      {"empty", "", "not well-formed"},
      {"nested 100,000 deep", frenchWith(QByteArray("<x>").repeated(deep) + QByteArray("</x>").repeated(deep)),
       "deeper than 64 levels"},
      {"100 MB", frenchWith("<!--" + QByteArray(100 * 1024 * 1024, ' ') + "-->"), "larger than 1 MB"},
  };
  const QDomDocument file = ReadXml(kFrench);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallLanguageFile(c.contents);
    // The log is removed for each case so that the reason found in it belongs to this file. The
    // recorded prompts stay, which is why they are counted from promptsBefore.
    QFile::remove(installDir_.filePath("velmo.log"));
    const int promptsBefore = prompts_.count("askYesNo");
    const auto window = Unshown();
    const std::vector<FileText> texts = TextsOfFile(file, *window);
    const std::map<QString, QString> english = Snapshot(texts);
    Show(*window);

    ASSERT_EQ(prompts_.count("askYesNo"), promptsBefore + 1);
    EXPECT_TRUE(prompts_.calls().back().text.contains("velmo.log")) << prompts_.calls().back().text.toStdString();
    EXPECT_TRUE(Log().contains("ETranslationError")) << Log().toStdString();
    EXPECT_TRUE(Log().contains(c.reason)) << Log().toStdString();
    EXPECT_TRUE(window->isVisible());
    for (const FileText& text : texts) {
      if (IsVariable(text)) continue;
      EXPECT_EQ(text.shown(), english.at(text.where)) << text.where.toStdString();
    }
    EXPECT_EQ(MenuButtons(*window), QStringList({"File", "Options", "Help"}));
    EXPECT_EQ(WindowProbe(*window).LanguageCode, "en");
    EXPECT_EQ(WindowProbe(*window).SpeedText, "Speed");
  }
}

TEST_F(LanguageWindow, AFailureHalfwayKeepsWhatWasTranslatedAndSkipsTheRest) {
  // The French file with a value that "Checked" cannot take on the component named ToggleDirPanel,
  // before its caption.
  QByteArray contents = ReadBytes(kFrench);
  const QByteArray component = "Name=\"ToggleDirPanel\"";
  // Without this, a renamed component would leave the file unchanged, and the test would run on a
  // file with nothing wrong in it.
  ASSERT_TRUE(contents.contains(component));
  contents.replace(component, component + " Checked=\"peut-être\"");
  InstallLanguageFile(contents);
  const QDomDocument file = ReadXml(kFrench);
  const auto window = Unshown();
  const std::vector<FileText> texts = TextsOfFile(file, *window);
  const std::map<QString, QString> english = Snapshot(texts);
  Show(*window);

  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_TRUE(Log().contains("peut-être")) << Log().toStdString();
  EXPECT_TRUE(window->isVisible());
  // The language code is taken before the components are read, so it is already French when the
  // bad value stops the step. The refused "Checked" value leaves the action as it was, which is
  // checked.
  EXPECT_EQ(WindowProbe(*window).LanguageCode, "fr");
  EXPECT_TRUE(window->ToggleDirPanel->isChecked());
  bool reached = false;
  for (const FileText& text : texts) {
    if (IsVariable(text)) continue;
    // The entries come in document order, so this flag splits them at the component that fails:
    // every text before it must be French, and from its own caption onwards every text must still
    // be English.
    reached = reached || text.component == "ToggleDirPanel";
    if (text.component == "DeleteSourceCheckbox") {  // the check box shows its action's caption
      EXPECT_EQ(text.shown(), ShownText(window->DeleteSourceAction->text()));
      continue;
    }
    EXPECT_EQ(text.shown(), reached ? english.at(text.where) : text.expected) << text.where.toStdString();
  }
  ASSERT_TRUE(reached);
  // The stored variables come after the components and are not read either.
  EXPECT_EQ(WindowProbe(*window).SpeedText, "Speed");
}

// A source that cannot show it was read whole is kept from Delete source; its row says so in the
// window's language, where a source shown whole is deleted and its row shows its end as any does.
TEST_F(LanguageWindow, AKeptSourcesRowSaysWhyInTheWindowsLanguage) {
  for (const char* language : {"", "fr", "de"}) {
    SCOPED_TRACE(language);
    QString kept = QStringLiteral("kept: its length cannot be checked");
    // A file left by the previous round would translate this window too, so it is removed before
    // the round that expects the built-in English text.
    QFile::remove(installDir_.filePath("language.xml"));
    if (*language) {
      InstallLanguageFile(ReadBytes(ShippedFile(language)));
      kept = Variable(ReadXml(ShippedFile(language)), "JobKeptUnchecked");
      ASSERT_FALSE(kept.isEmpty());
    }
    // PAF states no length that a read can be checked against.
    const QString paf = FilePath(QStringLiteral("kept-%1.paf").arg(language));
    // The language is part of both file names, as in kept-fr.paf, so the rounds share neither
    // files nor lines in the log.
    WriteSoundFile(paf, SF_FORMAT_PAF | SF_FORMAT_PCM_16, 44100, 1, 1.0);
    const QString wav = MakeWav(QStringLiteral("gone-%1.wav").arg(language), 44100, 1, 1.0);
    const auto window = MakeWindow();
    const int keptRow = window->AddJobRow(paf);
    const int goneRow = window->AddJobRow(wav);
    // trigger() toggles, so it is called only while the option is off; otherwise a window that
    // opened with it on would have it switched off.
    if (!window->DeleteSourceAction->isChecked()) window->DeleteSourceAction->trigger();
    ASSERT_TRUE(EncodeAndWait(*window));

    EXPECT_TRUE(QFileInfo::exists(paf));
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_EQ(window->JobList().Cell(keptRow, ProgressColumn), kept);
    EXPECT_EQ(window->JobList().Cell(goneRow, ProgressColumn), "100.00%");
    // The log keeps the English wording in every language and only the row is translated. The
    // source must be reported exactly once.
    EXPECT_EQ(Log().count(paf + ": kept: its length cannot be checked"), 1) << Log().toStdString();
  }
}

}  // namespace
}  // namespace velmo::test
