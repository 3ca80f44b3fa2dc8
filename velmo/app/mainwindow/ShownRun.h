#pragma once
// What the window keeps of the run it shows, apart from the run itself (EncodeRun): the row each
// job came from, when its start was shown, and whether its displays are up. Reset at each start.

#include <QElapsedTimer>
#include <QList>
#include <QPersistentModelIndex>

namespace velmo {

struct ShownRun {
  // The row of each job of the run, by job position; invalid once the row is deleted.
  QList<QPersistentModelIndex> rows;
  // Started by the run start's display (RunStartTime); the elapsed-time label counts from it.
  QElapsedTimer RunStartTime;
  // Between the run start's display and the run end's.
  bool shown = false;
};

}  // namespace velmo
