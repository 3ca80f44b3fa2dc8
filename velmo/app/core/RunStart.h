#pragma once
// The one front door of a run. The window, the windowless run and the start-up run from the
// environment all start here: the rows become the jobs, and the stored settings with this start's
// own choices become the run's options. A run option is decided here and nowhere else.

#include "velmo/app/core/CommandLine.h"
#include "velmo/app/core/JobListModel.h"
#include "velmo/app/core/RunRows.h"
#include "velmo/options/store/SettingsTable.h"
#include "velmo/run/JobRecord.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmo {

// A stored flag as this start chose it.
struct FlagChoice {
  const StoredSetting* setting;
  bool on;
};

// What the window shows of a run's choices at its start. Each of them is what the user sees, so it
// comes before the command line's and the stored value; the options dialog's destination is the
// exception, taken only when -o names none. A windowless run has none of them.
struct WindowRunChoices {
  std::optional<int> jobsAtOnce;     // the Jobs menu (0: one per core)
  QList<FlagChoice> flags;            // the Options menu's stored check items
  std::optional<bool> deleteSource;  // the Delete source check, never stored
  QString destinationFolder;         // the options dialog's
};

// The stored flags the command line sets for this start: --replaygain, --skip-existing, --no-split,
// --no-cue.
// The window shows them in their items (the stored values stay as they are).
QList<FlagChoice> CommandLineFlags(const CommandLine& commandLine);

struct RunStart : RunStartRows {
  RunOptions options;
  // With a kept tree or a pattern, some MP3 would go into a folder being encoded (a row's root,
  // or the source's own folder): the window asks before it starts.
  bool intoSourceFolders = false;
};

// Whether a job's MP3 would land inside the folder it is encoded from (its root, else its source's
// folder), other than beside its source when no destination folder was chosen.
bool WritesIntoSourceFolders(const QList<JobRecord>& jobs, const QString& destinationFolder);

// Drops the rows whose sources are gone and makes the others the jobs (PrepareRunRows), then the
// run's options: each from the window's choice, else the command line's for this start, else the
// stored value as its settings entry reads it. With CUE sheets used, the whole job of an image whose
// tracks are in the run goes; without, the tracks of an image become one job of it whole, under
// the image's own MP3 name (a job of the image itself listed before stays that one).
// wmaSupported: the WMA reader is bound and works.
RunStart PrepareRunStart(JobListModel& list, const CommandLine& commandLine, bool wmaSupported,
                         const WindowRunChoices& window = {});

}  // namespace velmo
