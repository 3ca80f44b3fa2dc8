#pragma once
// Where a row's MP3 goes, set in its "ResultPath" when the row is added, so the list shows the name
// the run will use. The command line names its rows by its own choices; the window names the rows
// it adds by the destination the options dialog stored, with its tree, pattern and safe names.

#include "velmo/app/core/JobListModel.h"
#include "velmo/run/DestinationPath.h"

#include <optional>

namespace velmo {

// The options dialog's stored naming; nothing when no destination folder is stored (the MP3 stays
// beside its source, as a row starts).
std::optional<NamingChoices> StoredRowNaming();

// The row's "ResultPath" made from its source, its root and, when the pattern names a tag, the
// source's tags.
void NameRow(JobListModel& list, int row, const NamingChoices& naming);

// Every row from first on named by naming (StoredRowNaming's, read once for many rows), when there is one.
void NameRows(JobListModel& list, int first, const std::optional<NamingChoices>& naming);

// Every row from first on named by the stored naming, when there is one.
void NameRowsByStoredNaming(JobListModel& list, int first);

}  // namespace velmo
