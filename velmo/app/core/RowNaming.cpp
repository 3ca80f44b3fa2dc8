/*
 * Builds the MP3 path of list rows from naming choices and stores it in each row's ResultPath
 * cell. The stored choices are read once and handed down to the row loop, so many added rows cost
 * one read of the settings.
 */
#include "velmo/app/core/RowNaming.h"

#include "velmo/options/store/SettingsStore.h"
#include "velmo/run/SourceTagsOf.h"
#include "velmo/run/TrackTags.h"

namespace velmo {

std::optional<NamingChoices> StoredRowNaming() {
  NamingChoices naming;
  // A folder of blanks alone counts as none.
  naming.destinationFolder = ReadTextSetting(settings::DestFolder).value_or(QString()).trimmed();
  if (naming.destinationFolder.isEmpty()) return std::nullopt;
  naming.keepTree = ReadFlagSetting(settings::KeepTree);
  naming.namePattern = ReadTextSetting(settings::NamePattern).value_or(QString());
  naming.safeNames = ReadFlagSetting(settings::SafeNames);
  return naming;
}

void NameRow(JobListModel& list, int row, const NamingChoices& naming) {
  const QString source = list.SourcePath(row);
  // The source is read for tags only when the pattern uses them; for a track, the source is its
  // image.
  SourceTags tags = PatternNeedsTags(naming.namePattern) ? ReadTagsOfSource(source) : SourceTags{};
  // A sheet's track is named by its own tags, the image's filling what the sheet lacks.
  if (const std::optional<CueTrackJob>& track = list.Track(row)) tags = TrackTags(track->tags, std::move(tags));
  list.SetCell(row, ResultPathColumn, ResultPath(list.NamingSource(row), list.RootFolder(row), naming, tags));
}

void NameRows(JobListModel& list, int first, const std::optional<NamingChoices>& naming) {
  // Without a naming, the rows keep the ResultPath they were added with.
  if (!naming) return;
  for (int row = first; row < list.rowCount(); ++row) NameRow(list, row, *naming);
}

void NameRowsByStoredNaming(JobListModel& list, int first) { NameRows(list, first, StoredRowNaming()); }

}  // namespace velmo
