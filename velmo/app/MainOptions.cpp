// The main window's side of the options dialog (applied to the selected rows) and its language step.
#include "velmo/app/Main.h"

#include "velmo/app/ListUpdate.h"
#include "velmo/app/RowOptions.h"
#include "velmo/options/PropertiesPopup.h"
#include "velmo/translation/LanguageFile.h"

#include <QTableView>

namespace velmo {

void TVelmoMain::CreateOptionsDialog() {
  // The callback captures only this, so each call describes the selection as it is then, not as it
  // was when the dialog was built. The count covers the whole selection, but caption and path come
  // from the first row; with no row selected they keep their defaults.
  Properties = new TProperties(this, &SettingsTemplate, [this] {
    SelectionSummary summary;
    const QList<int> rows = SelectedRows();
    summary.count = int(rows.size());
    if (!rows.isEmpty()) {
      summary.firstCaption = jobList_->Cell(rows.first(), NameColumn);
      summary.firstResultPath = jobList_->Cell(rows.first(), ResultPathColumn);
    }
    return summary;
  });
}

void TVelmoMain::EncoderOptionsExecute() { ShowEncoderOptions(); }

void TVelmoMain::PopupMenuPopup(const QPoint& position) {
  // The dialog is placed first because exec() below does not return until it is closed.
  PlaceDialogAtPopupPoint(*Properties, position);
  ShowEncoderOptions();
}

void TVelmoMain::ShowEncoderOptions() {
  // A cancelled dialog returns here, before any row is touched.
  if (Properties->exec() != QDialog::Accepted) return;
  const DialogChoices choices = Properties->Choices();
  const ListUpdate update(ListView1);
  for (const int row : SelectedRows()) {
    // The result path lives in a cell, not in the settings record, so it is copied out, handed
    // over with the record and written back.
    QString resultPath = jobList_->Cell(row, ResultPathColumn);
    ApplyChoicesToRow(choices, jobList_->Settings(row), resultPath);
    jobList_->SetCell(row, ResultPathColumn, resultPath);
    jobList_->SettingsChanged(row);
  }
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
  // The addresses of the last two texts lie inside *Run, so Run must exist before this step.
  targets.moreTexts = {{QStringLiteral("AllAudioFiles"), &Texts.allAudioFiles},
                       {QStringLiteral("AddFolderTitle"), &Texts.addFolderTitle},
                       {QStringLiteral("RunSummary"), &Texts.runSummary},
                       {QStringLiteral("QuitDuringRun"), &Texts.quitDuringRun},
                       {QStringLiteral("JobFailed"), &Run->FailedText},
                       {QStringLiteral("JobStopped"), &Run->StoppedText}};
  targets.rebuildMenuToolBar = [this] { RebuildMenuToolBar(); };
  // The qualifier is needed: the plain name would find this member function, which takes no
  // argument.
  velmo::ApplyLanguageFile(targets);
}

}  // namespace velmo
