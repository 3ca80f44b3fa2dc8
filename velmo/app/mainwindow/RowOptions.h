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

// Before a showing from the context menu: the dialog's top-left corner goes to the point where the
// menu was invoked. The dialog's very first showing is centred on the main window all the same.
void PlaceDialogAtPopupPoint(TProperties& dialog, const QPoint& globalPoint);

}  // namespace velmo
