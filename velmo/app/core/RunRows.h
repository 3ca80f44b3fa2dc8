#pragma once
// The job list's side of a run: the rows become job records when the run starts, and each job's
// status is shown in its row's Progress and Bytes cells.

#include "velmo/app/core/JobListModel.h"
#include "velmo/run/JobRecord.h"

#include <QList>
#include <QPersistentModelIndex>

namespace velmo {

struct RunStartRows {
  QList<JobRecord> jobs;              // one per row, in row order
  QList<QPersistentModelIndex> rows;  // the row of each job; follows its row through a sort
  int dropped = 0;                    // rows dropped because their sources were gone
};

// Drops the rows whose source is gone, resets the others ("0%", no bytes, no tooltip) and builds
// a job record of each.
RunStartRows PrepareRunRows(JobListModel& list);

// The texts of a job's Progress cell when it did not end well; the language file may change them.
struct JobEndTexts {
  const QString& failed;
  const QString& stopped;
  const QString& skipped;
  const QString& copied;
  const QString& keptUnchecked;
};

// Shows the job's status in its row: the Progress cell as a percentage while bytes come in, the
// Bytes cell as "done/total", the failed or stopped text (a failure's report as its tooltip), the
// copied text for an MP3 source copied as it is, the kept text for a source not deleted because it
// cannot show it was read whole.
void ShowJobInRow(JobListModel& list, const QPersistentModelIndex& row, const JobRecord& job,
                  const JobEndTexts& texts);

// Once the run has started: a destination the run renamed to keep two jobs apart, and a job refused
// at the start, show in their rows.
void ShowRunStartInRows(JobListModel& list, const QList<QPersistentModelIndex>& rows,
                        const QList<JobRecord>& jobs, const JobEndTexts& texts);

}  // namespace velmo
