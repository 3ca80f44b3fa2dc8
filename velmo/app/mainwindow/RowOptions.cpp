/*
 * Turns the options dialog's choices into a row's result path and encoder settings, and a row's
 * path back into the folder the dialog shows. ChosenResultPath either moves the old path or has a
 * new one made from the source. ResultPathForDialog runs it with the root as destination to learn
 * which part of a path the choices added.
 */
#include "velmo/app/mainwindow/RowOptions.h"

#include "velmo/options/PropertiesPopup.h"
#include "velmo/run/DestinationPath.h"
#include "velmo/run/SourceTagsOf.h"

namespace velmo {

QString MoveResultPath(const QString& destinationFolder, const QString& resultPath) {
  // A folder of "/" ends up empty here, so the join below gives "/01.mp3" and not "//01.mp3".
  QString folder = destinationFolder;
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  // With no slash in the path lastIndexOf gives -1, so the whole text is taken as the file name.
  const QString fileName = resultPath.mid(resultPath.lastIndexOf(QLatin1Char('/')) + 1);
  return folder + QLatin1Char('/') + fileName;
}

void ApplyChoicesToRow(const DialogChoices& choices, EncoderSettings& rowSettings,
                       QString& resultPath) {
  resultPath = MoveResultPath(choices.destinationDirectory, resultPath);
  ApplyEncoderChoices(choices, rowSettings);
}

QString ChosenResultPath(const DialogChoices& choices, const RowSource& row, const QString& resultPath) {
  // Safe names alone also need the path made anew, since a moved path keeps its old file name.
  if (!choices.keepTree && choices.namePattern.isEmpty() && !choices.safeNames)
    return MoveResultPath(choices.destinationDirectory, resultPath);
  NamingChoices naming{choices.destinationDirectory, choices.keepTree, choices.namePattern};
  naming.safeNames = choices.safeNames;
  // The source's tags are read only when the pattern needs them; otherwise ResultPath gets empty
  // ones.
  const SourceTags tags = PatternNeedsTags(choices.namePattern) ? ReadTagsOfSource(row.source) : SourceTags{};
  return ResultPath(row.source, row.root, naming, tags);
}

QString ResultPathForDialog(const QString& resultPath, const RowSource& row, bool keepTree,
                            const QString& namePattern, bool safeNames) {
  if (!keepTree && namePattern.isEmpty()) return resultPath;
  DialogChoices choices;
  choices.destinationDirectory = QStringLiteral("/");
  choices.keepTree = keepTree;
  choices.namePattern = namePattern;
  choices.safeNames = safeNames;
  const QString below = ChosenResultPath(choices, row, resultPath);  // "/Artist/Album/01.mp3"
  if (below.size() > resultPath.size() || !resultPath.endsWith(below)) return resultPath;
  // The last 20 characters of "/music/Artist/Album/01.mp3" match, leaving "/music" and then
  // "/01.mp3".
  return resultPath.left(resultPath.size() - below.size()) + below.mid(below.lastIndexOf(u'/'));
}

void ApplyChoicesToRow(const DialogChoices& choices, const RowSource& row, EncoderSettings& rowSettings,
                       QString& resultPath) {
  resultPath = ChosenResultPath(choices, row, resultPath);
  ApplyEncoderChoices(choices, rowSettings);
}

void PlaceDialogAtPopupPoint(TProperties& dialog, const QPoint& globalPoint) {
  if (dialog.shownBefore()) dialog.move(globalPoint);
}

}  // namespace velmo
