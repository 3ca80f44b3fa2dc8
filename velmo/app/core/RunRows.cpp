/*
 * Turns list rows into job records before a run and writes job results back into the cells.
 * PrepareRunRows pairs each job with a persistent index at the same position in two lists. The
 * other two functions reach rows through such indexes, because rows can move or vanish while the
 * run goes on. An index that is no longer valid means there is nothing to show.
 */
#include "velmo/app/core/RunRows.h"

#include "velmo/run/EncodeRun.h"

namespace velmo {

RunStartRows PrepareRunRows(JobListModel& list) {
  RunStartRows start;
  for (int row = 0; row < list.rowCount(); ++row) {
    // The rows of a folder that went are dropped together: one removal each run of them.
    int gone = 0;
    while (row + gone < list.rowCount() && SourceIsGone(list.SourcePath(row + gone))) ++gone;
    // After the removal, row already points at a source that was found present, so it becomes a
    // job in this same pass. With rows 1 and 2 of four gone, the old row 3 is now row 1.
    if (gone > 0) {
      list.removeRows(row, gone);
      start.dropped += gone;
    }
    // The removed rows may have been the last ones.
    if (row >= list.rowCount()) break;
    list.SetCell(row, ProgressColumn, QStringLiteral("0%"));
    list.SetProgressTip(row, QString());
    list.SetCell(row, BytesColumn, QString());

    JobRecord job;
    job.Source = list.SourcePath(row);
    job.Destination = list.Destination(row);
    job.RootFolder = list.RootFolder(row);
    job.Settings = list.Settings(row);
    job.SampleRate = list.SampleRate(row);
    // This is the position after the drops; a later sort does not update it, while the persistent
    // index below follows the row.
    job.Row = row;
    job.ReportedWhenAdded = list.ReportedWhenAdded(row);
    job.Track = list.Track(row);
    start.jobs << job;
    start.rows << QPersistentModelIndex(list.index(row, 0));
  }
  return start;
}

void ShowJobInRow(JobListModel& list, const QPersistentModelIndex& row, const JobRecord& job,
                  const JobEndTexts& texts) {
  // The row is looked up for every cell: a change of one cell may sort the list.
  const JobStatus& status = job.Status;
  // No percentage is written until both counts are nonzero, which also keeps the division from a
  // zero total. 50 of 200 bytes shows "25.00%".
  if (status.bytesTotal != 0 && status.bytesDone != 0 && row.isValid()) {
    const float jobFraction = float(status.bytesDone) / float(status.bytesTotal);
    list.SetCell(row.row(), ProgressColumn, QString::asprintf("%3.2f%%", double(100 * jobFraction)));
  }
  if (!row.isValid()) return;
  // A job that failed or was stopped before its bytes were counted has nothing to show: the cell
  // keeps what it held.
  const bool endedUncounted = (status.end == JobStatus::Failed || status.end == JobStatus::Stopped) &&
                              status.bytesDone == 0 && status.bytesTotal == 0;
  if (!endedUncounted)
    list.SetCell(row.row(), BytesColumn, QStringLiteral("%1/%2").arg(status.bytesDone).arg(status.bytesTotal));
  if (!row.isValid()) return;
  // The end texts come after the percentage so that they replace it. A completed job that was
  // neither copied nor kept unchecked stays at its percentage.
  if (status.end == JobStatus::Failed) {
    list.SetCell(row.row(), ProgressColumn, texts.failed);
    if (row.isValid()) list.SetProgressTip(row.row(), status.failure);
  } else if (status.end == JobStatus::Stopped) {
    list.SetCell(row.row(), ProgressColumn, texts.stopped);
  } else if (status.end == JobStatus::Completed && status.copied) {
    list.SetCell(row.row(), ProgressColumn, texts.copied);
  } else if (status.end == JobStatus::Completed && status.keptUnchecked) {
    list.SetCell(row.row(), ProgressColumn, texts.keptUnchecked);
  }
}

void ShowRunStartInRows(JobListModel& list, const QList<QPersistentModelIndex>& rows,
                        const QList<JobRecord>& jobs, const JobEndTexts& texts) {
  // Jobs and rows match by position, so both lists must keep the same order.
  for (qsizetype position = 0; position < jobs.size() && position < rows.size(); ++position) {
    if (!rows[position].isValid()) continue;
    const int row = rows[position].row();
    const JobRecord& job = jobs[position];
    // The row's record takes over the rate the job holds. The Settings text does not include it,
    // so that cell needs no refresh.
    list.Settings(row).dwSampleRate = job.Settings.dwSampleRate;
    if (list.Destination(row) != job.Destination) list.SetCell(row, ResultPathColumn, job.Destination);
    if (job.Status.end == JobStatus::Failed) {
      list.SetCell(row, ProgressColumn, texts.failed);
      list.SetProgressTip(row, job.Status.failure);
    } else if (job.Status.end == JobStatus::Skipped) {
      list.SetCell(row, ProgressColumn, texts.skipped);
      // A skipped job without a reason leaves the tooltip as it was.
      if (!job.Status.failure.isEmpty()) list.SetProgressTip(row, job.Status.failure);  // why it was left out
    }
  }
}

}  // namespace velmo
