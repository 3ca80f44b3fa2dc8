// The main window's side of the options dialog (applied to the selected rows) and its language step.
#include "velmo/app/mainwindow/Main.h"

#include "velmo/app/mainwindow/ListUpdate.h"
#include "velmo/app/help/HelpMenu.h"
#include "velmo/app/mainwindow/RowOptions.h"
#include "velmo/options/PropertiesPopup.h"
#include "velmo/translation/LanguageFile.h"

#include <QTableView>

namespace velmo {

void TVelmoMain::CreateOptionsDialog() {
  Properties = new TProperties(this, &SettingsTemplate, [this] {
    SelectionSummary summary;
    const QList<int> rows = SelectedRows();
    summary.count = int(rows.size());
    if (!rows.isEmpty()) {
      summary.firstCaption = jobList_->Cell(rows.first(), NameColumn);
      const int first = rows.first();
      const RowSource source{jobList_->SourcePath(first), jobList_->RootFolder(first)};
      // The dialog has loaded its stored choices when it asks; the folder it shows is the one the
      // row's path was made for.
      const DialogChoices shown = Properties->Choices();
      summary.firstResultPath = ResultPathForDialog(jobList_->Cell(first, ResultPathColumn), source,
                                                    shown.keepTree, shown.namePattern);
    }
    return summary;
  });
}

void TVelmoMain::EncoderOptionsExecute() { ShowEncoderOptions(); }

void TVelmoMain::PopupMenuPopup(const QPoint& position) {
  PlaceDialogAtPopupPoint(*Properties, position);
  ShowEncoderOptions();
}

void TVelmoMain::ShowEncoderOptions() {
  if (Properties->exec() != QDialog::Accepted) return;
  const DialogChoices choices = Properties->Choices();
  const ListUpdate update(ListView1);
  for (const int row : SelectedRows()) {
    QString resultPath = jobList_->Cell(row, ResultPathColumn);
    const RowSource source{jobList_->SourcePath(row), jobList_->RootFolder(row)};
    ApplyChoicesToRow(choices, source, jobList_->Settings(row), resultPath);
    jobList_->SetCell(row, ResultPathColumn, resultPath);
    jobList_->SettingsChanged(row);
  }
  // A job of the run going on that has not started yet takes its row's new record.
  if (!RunGoingOn()) return;
  const QList<int> rows = SelectedRows();
  for (qsizetype job = 0; job < runRows_.size(); ++job)
    if (runRows_[job].isValid() && rows.contains(runRows_[job].row()))
      Run->SetJobSettings(int(job), jobList_->Settings(runRows_[job].row()));
}

void TVelmoMain::ApplyLanguageFile() {
  LanguageTargets targets;
  targets.mainWindow = this;
  targets.optionsDialog = Properties;
  targets.languageCode = &LanguageCode;
  targets.speedText = &SpeedText;
  targets.elapsedText = &ElapsedText;
  targets.estimatedText = &EstimatedText;
  targets.scanningText = &ScanningText;
  targets.moreTexts = {{QStringLiteral("AllAudioFiles"), &Texts.allAudioFiles},
                       {QStringLiteral("AddFolderTitle"), &Texts.addFolderTitle},
                       {QStringLiteral("RunSummary"), &Texts.runSummary},
                       {QStringLiteral("QuitDuringRun"), &Texts.quitDuringRun},
                       {QStringLiteral("JobFailed"), &Texts.jobFailed},
                       {QStringLiteral("JobStopped"), &Texts.jobStopped},
                       {QStringLiteral("JobSkipped"), &Texts.jobSkipped},
                       {QStringLiteral("LinkNotOpened"), &Help->linkNotOpenedText},
                       {QStringLiteral("JobListSummary"), &JobListSummaryText},
                       {QStringLiteral("MissingSource"), &MissingSourceText}};
  RowSettingsWords& words = jobList_->SettingsWords;
  targets.moreTexts.insert(targets.moreTexts.end(),
                           {{QStringLiteral("SettingsStereo"), &words.stereo},
                            {QStringLiteral("SettingsJointStereo"), &words.jointStereo},
                            {QStringLiteral("SettingsDualChannel"), &words.dualChannel},
                            {QStringLiteral("SettingsMono"), &words.mono},
                            {QStringLiteral("SettingsNormal"), &words.normal},
                            {QStringLiteral("SettingsLow"), &words.low},
                            {QStringLiteral("SettingsHigh"), &words.high},
                            {QStringLiteral("SettingsVoice"), &words.voice},
                            {QStringLiteral("SettingsR3mix"), &words.r3mix},
                            {QStringLiteral("SettingsColumnHint"), &words.columnHint}});
  for (const auto& named : NamedTexts(Texts.runLines)) targets.moreTexts.push_back(named);
  targets.rebuildMenuToolBar = [this] { RebuildMenuToolBar(); };
  velmo::ApplyLanguageFile(targets);
  jobList_->SettingsWordsChanged();
}

}  // namespace velmo
