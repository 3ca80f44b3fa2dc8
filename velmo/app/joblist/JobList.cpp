// The job list's operations: adding rows (the common steps and the open-files dialog), deleting
// and selecting rows, sorting by a column.
#include "velmo/app/mainwindow/Main.h"

#include "velmo/app/core/FolderScan.h"
#include "velmo/app/core/RowNaming.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/app/mainwindow/ListUpdate.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/wma/wmaexmain.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>
#include <algorithm>
#include <exception>
#include <iterator>

namespace velmo {
namespace {

// Gives the folder of a file with exactly one slash at the end: "/music/a.wav" yields "/music/",
// while "/a.wav" yields "/" and not "//", since the root already ends in one.
QString FolderWithSlash(const QFileInfo& info) {
  const QString folder = info.absolutePath();
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

// Reads the stored naming on each call, so a loop over many files should read it once and use the
// overload below.
int TVelmoMain::AddJobRow(const QString& path) { return AddJobRow(path, StoredRowNaming()); }

int TVelmoMain::AddJobRow(const QString& path, const std::optional<NamingChoices>& storedNaming) {
  const int row = AddSourceRow(*jobList_, path, WmaSupported, MissingSourceText, Texts.cue);
  NameRows(*jobList_, row, storedNaming);  // the options dialog's destination holds for new rows too
  return row;
}

void TVelmoMain::AddFilesExecute() {
  const ListUpdate update(ListView1);
  OpenFilesRequest request;
  request.filters = OpenDialogFilters(Texts.allAudioFiles, WmaSupported, Texts.cueSheets);
  request.defaultSuffix = OpenDialogDefaultSuffix();
  if (const std::optional<QString> workDir = ReadWorkDir()) request.initialFolder = *workDir;
  QStringList files;
  // A name that cannot be resolved is reported by ExactPathOfQt and comes back empty; that file is
  // left out and the others are still added.
  for (const QString& chosen : CurrentPrompts().openFiles(request))
    if (const QString file = ExactPathOfQt(chosen); !file.isEmpty()) files << file;
  // A cancelled dialog ends here, leaving the rows and the stored work folder as they were; past
  // this point files.first() is valid.
  if (files.isEmpty()) return;
  const std::optional<NamingChoices> naming = StoredRowNaming();  // read once, not once a row
  for (const QString& file : files) AddJobRow(file, naming);  // in the order the dialog lists them
  WriteWorkDir(FolderWithSlash(QFileInfo(files.first())));
}

// The selection model promises no row order, so the rows are sorted ascending;
// DeleteItemActionExecute relies on that.
QList<int> TVelmoMain::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) rows << index.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TVelmoMain::DeleteItemActionExecute() {
  const ListUpdate update(ListView1);
  const QList<int> rows = SelectedRows();
  // Goes from the bottom up, because a removal shifts the rows below it: with 1 and 3 selected,
  // removing 1 first would turn 3 into 2.
  for (auto row = rows.crbegin(); row != rows.crend(); ++row) jobList_->removeRows(*row, 1);
}

bool TVelmoMain::ListView1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Tests only that Ctrl is among the modifiers, so Ctrl+Shift+A selects all rows too.
  if (key != Qt::Key_A || !(modifiers & Qt::ControlModifier)) return false;
  ListView1->selectAll();
  return true;
}

bool TVelmoMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true consumes the key press, so the table view doesn't handle it a second time.
    if (ListView1KeyDown(key->key(), key->modifiers())) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TVelmoMain::ListView1ColumnClick(int column) {
  ListView1Tag = column;
  // The order is ascending on each click; a second click on the same column doesn't reverse it.
  jobList_->sort(column, Qt::AscendingOrder);
}

}  // namespace velmo
