#include "velmo/app/mainwindow/RowOptions.h"

#include "velmo/options/PropertiesPopup.h"

namespace velmo {

QString MoveResultPath(const QString& destinationFolder, const QString& resultPath) {
  QString folder = destinationFolder;
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  const QString fileName = resultPath.mid(resultPath.lastIndexOf(QLatin1Char('/')) + 1);
  return folder + QLatin1Char('/') + fileName;
}

void ApplyChoicesToRow(const DialogChoices& choices, EncoderSettings& rowSettings,
                       QString& resultPath) {
  resultPath = MoveResultPath(choices.destinationDirectory, resultPath);
  ApplyEncoderChoices(choices, rowSettings);
}

void PlaceDialogAtPopupPoint(TProperties& dialog, const QPoint& globalPoint) {
  if (dialog.shownBefore()) dialog.move(globalPoint);
}

}  // namespace velmo
