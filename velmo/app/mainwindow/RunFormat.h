#pragma once
// Formatting and scaling helpers of the run displays.

#include <QString>
#include <cstdint>

class QProgressBar;

namespace velmo {

// A span of time in the user's long time format, as hours, minutes and seconds (milliseconds are
// dropped). A span has no time zone and no half of the day, so those parts of the format are left
// out; 24 hours or more show their whole hours, e.g. 27:03:10.
QString FormatDuration(int64_t milliseconds);
QString FormatDuration(int64_t milliseconds, const QString& longTimeFormat);

// A progress bar holds int; 64-bit byte counts are shifted down until the maximum fits, so the
// bar shows the true fraction. A maximum of 0 shows an empty bar rather than a busy indicator.
void SetProgress64(QProgressBar& bar, uint64_t maximum, uint64_t position);

// The idle status band's "Jobs: %1 (%2)": the job count and the sources' size in the locale's units.
QString ListSummaryText(const QString& pattern, int jobs, int64_t sourceBytes);

}  // namespace velmo
