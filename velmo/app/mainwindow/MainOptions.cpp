// The main window's side of the options dialog (applied to the selected rows) and its language step.
#include "velmo/app/mainwindow/Main.h"

#include "velmo/app/mainwindow/ListUpdate.h"
#include "velmo/app/help/HelpMenu.h"
#include "velmo/app/mainwindow/MenuMnemonics.h"
#include "velmo/app/mainwindow/RowOptions.h"
#include "velmo/options/PropertiesPopup.h"
#include "velmo/translation/LanguageFile.h"

#include <QMenu>
#include <algorithm>
#include <QSet>
#include <QTableView>

namespace velmo {

// The folder the row's "ResultPath" was made for under the dialog's tree and pattern choices.
QString TVelmoMain::DialogFolderOfRow(int row, const DialogChoices& shown) const {
  // The file the row is named from and its root folder travel together, as the path is worked out
  // from both.
  const RowSource source{jobList_->NamingSource(row), jobList_->RootFolder(row)};
  const QString path = ResultPathForDialog(jobList_->Cell(row, ResultPathColumn), source, shown.keepTree,
                                           shown.namePattern, shown.safeNames);
  // The trailing slash is kept: "/m/a/x.mp3" has its last slash at 4, so the first 5 characters,
  // "/m/a/", are returned. A path without a slash gives -1 + 1 = 0 characters, an empty folder.
  return path.left(path.lastIndexOf(u'/') + 1);
}

void TVelmoMain::CreateOptionsDialog() {
  // The function is handed over now but reads Properties and the selection only when the dialog
  // calls it. It must not be called during construction, because Properties is assigned only after
  // the constructor returns.
  Properties = new TProperties(this, &SettingsTemplate, [this] {
    SelectionSummary summary;
    const QList<int> rows = SelectedRows();
    summary.count = int(rows.size());
    // With no row selected the summary keeps a count of 0 and its default texts. The check also
    // protects first() and the cbegin() + 1 below, which need at least one row.
    if (!rows.isEmpty()) {
      const int first = rows.first();
      summary.firstCaption = jobList_->Cell(first, NameColumn);
      // The dialog has loaded its stored choices when it asks; the folder it shows is the one the
      // rows' paths were made for.
      const DialogChoices shown = Properties->Choices();
      const RowSource source{jobList_->NamingSource(first), jobList_->RootFolder(first)};
      summary.firstResultPath = ResultPathForDialog(jobList_->Cell(first, ResultPathColumn), source,
                                                    shown.keepTree, shown.namePattern, shown.safeNames);
      const QString folder = DialogFolderOfRow(first, shown);
      // The first row is the yardstick and the others are compared with it. For a single selected
      // row the range is empty, so all_of yields true.
      summary.sameFolder = std::all_of(rows.cbegin() + 1, rows.cend(),
                                       [&](int row) { return DialogFolderOfRow(row, shown) == folder; });
    }
    return summary;
  });
}

void TVelmoMain::EncoderOptionsExecute() { ShowEncoderOptions(); }

void TVelmoMain::PopupMenuPopup(const QPoint& position) {
  PlaceDialogAtPopupPoint(*Properties, position);
  ShowEncoderOptions();
}

// Both ways to the dialog, the action and the list's context menu, end here. exec blocks until the
// dialog closes, and on anything but acceptance no row is touched. Otherwise the choices are
// applied row by row, and then passed on to a run in progress.
void TVelmoMain::ShowEncoderOptions() {
  if (Properties->exec() != QDialog::Accepted) return;
  const DialogChoices choices = Properties->Choices();
  const ListUpdate update(ListView1);
  for (const int row : SelectedRows()) {
    QString resultPath = jobList_->Cell(row, ResultPathColumn);
    const RowSource source{jobList_->NamingSource(row), jobList_->RootFolder(row)};
    // Each row starts from a fresh copy, so a folder filled in for one row does not carry over to
    // the next. That folder is derived from the row's present result path and must therefore be
    // read before SetCell replaces it.
    DialogChoices rowChoices = choices;
    // No folder given for rows bound for different folders: each keeps its own.
    if (rowChoices.destinationDirectory.trimmed().isEmpty())
      rowChoices.destinationDirectory = DialogFolderOfRow(row, choices);
    ApplyChoicesToRow(rowChoices, source, jobList_->Settings(row), resultPath);
    jobList_->SetCell(row, ResultPathColumn, resultPath);
    jobList_->SettingsChanged(row);
  }
  // A job of the run going on that has not started yet takes its row's new record.
  if (!RunGoingOn()) return;
  // The selected rows go into a set because every job of the run is looked up in it.
  const QList<int> selected = SelectedRows();
  const QSet<int> rows(selected.cbegin(), selected.cend());
  // The position in shownRun_.rows is the job's number in the run, which can differ from its row
  // in the list. An entry whose index is no longer valid is skipped before its row is asked for.
  // With rows 5, invalid and 2, and only row 2 selected, just job 2 gets new settings.
  for (qsizetype job = 0; job < shownRun_.rows.size(); ++job)
    if (shownRun_.rows[job].isValid() && rows.contains(shownRun_.rows[job].row()))
      Run->SetJobSettings(int(job), jobList_->Settings(shownRun_.rows[job].row()));
}

// Collects the places that receive translated text, lets the free function of the same name fill
// them, then refreshes what depends on the new texts. Help, Properties, jobList_ and the menus
// must exist by now, since addresses inside them are taken.
void TVelmoMain::ApplyLanguageFile() {
  LanguageTargets targets;
  targets.mainWindow = this;
  targets.optionsDialog = Properties;
  targets.languageCode = TextInto(LanguageCode);
  targets.speedText = TextInto(SpeedText);
  targets.elapsedText = TextInto(ElapsedText);
  targets.estimatedText = TextInto(EstimatedText);
  targets.scanningText = TextInto(ScanningText);
  // Pairs a name used in the language file with the string it fills. A new translatable text needs
  // only another pair here.
  const std::pair<const char*, QString*> named[] = {{"AllAudioFiles", &Texts.allAudioFiles},
                                                    {"CueSheetsFilter", &Texts.cueSheets},
                                                    {"AddFolderTitle", &Texts.addFolderTitle},
                                                    {"RunSummary", &Texts.runSummary},
                                                    {"QuitDuringRun", &Texts.quitDuringRun},
                                                    {"IntoSourceFolders", &Texts.intoSourceFolders},
                                                    {"JobFailed", &Texts.jobFailed},
                                                    {"JobStopped", &Texts.jobStopped},
                                                    {"JobSkipped", &Texts.jobSkipped},
                                                    {"JobCopied", &Texts.jobCopied},
                                                    {"JobKeptUnchecked", &Texts.jobKeptUnchecked},
                                                    {"AlbumsBeingWritten", &Texts.albumsBeingWritten},
                                                    {"LinkNotOpened", &Help->linkNotOpenedText},
                                                    {"JobListSummary", &JobListSummaryText},
                                                    {"ScanNotAudio", &ScanNotAudioText},
                                                    {"ScanMp3LeftOut", &ScanMp3LeftOutText},
                                                    {"MissingSource", &MissingSourceText},
                                                    {"SettingsColumnHint", &jobList_->SettingsColumnHint},
                                                    {"UnknownPlaceholder", &Properties->UnknownPlaceholderText}};
  for (const auto& [name, text] : named) targets.moreTexts.emplace_back(QString::fromLatin1(name), TextInto(*text));
  for (const auto& [name, text] : NamedTexts(Texts.runLines)) targets.moreTexts.emplace_back(name, TextInto(*text));
  for (const auto& [name, text] : NamedTexts(Texts.cue)) targets.moreTexts.emplace_back(name, TextInto(*text));
  // The window and the dialog each own a set of path texts, and both are registered through the
  // same name table.
  for (QtPathTexts* texts : {&Texts.qtPaths, &Properties->BrowsedFolderTexts})
    for (const auto& [name, text] : NamedTexts(*texts)) targets.moreTexts.emplace_back(name, TextInto(*text));
  // Passed as a callback because the buttons copy the menu titles, so the rebuild is of use only
  // once those have been translated.
  targets.rebuildMenuToolBar = [this] { RebuildMenuToolBar(); };
  // The qualifier is needed: inside this class the plain name finds the member function, which
  // takes no argument.
  velmo::ApplyLanguageFile(targets);
  // The hint string was written directly through its pointer, so the model has to be told
  // afterwards.
  jobList_->SettingsHintChanged();
  // The language's captions come without Alt keys: each menu gets keys of its own language.
  for (QMenu* menu : MainMenu) GiveMenuMnemonics(*menu);
  // JobsMenu is not in MainMenu, as it has no tool-bar button, so it gets its keys separately.
  GiveMenuMnemonics(*JobsMenu);
}

}  // namespace velmo
