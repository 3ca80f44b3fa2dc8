#pragma once
// The main window's side of the options dialog: what a confirmed dialog does to each selected row of
// the job list, and where the dialog opens from the list's context menu.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/options/DialogChoices.h"

#include <QPoint>
#include <QString>

namespace velmo {

class TProperties;

// The row's destination moved into the chosen folder under its own file name. Trailing separators of
// the folder text do not matter; an empty folder text is the root.
QString MoveResultPath(const QString& destinationFolder, const QString& resultPath);

// Applies a confirmed dialog's choices to one selected row: its "ResultPath" cell and the encoding
// fields of its own record (mode, bit rates, preset, VBR flags and quality; "CBR" keeps the maximum
// and the VBR quality).
void ApplyChoicesToRow(const DialogChoices& choices, EncoderSettings& rowSettings,
                       QString& resultPath);

// The row a confirmed dialog is applied to: its full source path and the folder it was added from
// (empty for a row added as a file).
struct RowSource {
  QString source;
  QString root;
};

// The row's "ResultPath" under the dialog's choices. With the tree not kept and no name pattern the
// row keeps its file name in the chosen folder (MoveResultPath); otherwise the path is made from the
// source, its root and, when the pattern names a tag, the source's tags.
QString ChosenResultPath(const DialogChoices& choices, const RowSource& row, const QString& resultPath);

// The destination folder a row's "ResultPath" was made for under the tree and pattern choices: the
// path without the folders and name those choices add below the folder, so that the dialog shows the
// folder itself and OK does not nest the tree again. A path those choices did not make (or with
// neither choice) stays as it is. The dialog shows the folder part of what this returns.
QString ResultPathForDialog(const QString& resultPath, const RowSource& row, bool keepTree,
                            const QString& namePattern, bool safeNames = false);

// As above, for a row whose source and root are known.
void ApplyChoicesToRow(const DialogChoices& choices, const RowSource& row, EncoderSettings& rowSettings,
                       QString& resultPath);

// Before a showing from the context menu: the dialog's top-left corner goes to the point where the
// menu was invoked. The dialog's very first showing is centred on the main window all the same.
void PlaceDialogAtPopupPoint(TProperties& dialog, const QPoint& globalPoint);

}  // namespace velmo
