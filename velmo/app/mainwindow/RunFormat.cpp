#include "velmo/app/mainwindow/RunFormat.h"

#include <QLocale>
#include <QProgressBar>
#include <algorithm>
#include <climits>

namespace velmo {
namespace {

// Length of the run of the same character starting at i.
qsizetype RunLength(const QString& format, qsizetype i) {
  qsizetype n = 1;
  while (i + n < format.size() && format[i + n] == format[i]) ++n;
  return n;
}

QString Number(int64_t value, qsizetype width) {
  return QStringLiteral("%1").arg(value, int(std::min<qsizetype>(width, 2)), 10, QLatin1Char('0'));
}

}  // namespace

QString FormatDuration(int64_t milliseconds, const QString& longTimeFormat) {
  const int64_t ms = std::max<int64_t>(milliseconds, 0);
  const int64_t hours = ms / 3600000;
  const int64_t minutes = (ms - hours * 3600000) / 60000;
  const int64_t seconds = (ms - hours * 3600000 - minutes * 60000) / 1000;

  QString out;
  for (qsizetype i = 0; i < longTimeFormat.size();) {
    const QChar c = longTimeFormat[i];
    const qsizetype n = RunLength(longTimeFormat, i);
    if (c == u'\'') {  // quoted literal text; '' is a quote
      qsizetype j = i + 1;
      if (j < longTimeFormat.size() && longTimeFormat[j] == u'\'') {
        out += u'\'';
        i = j + 1;
        continue;
      }
      while (j < longTimeFormat.size() && longTimeFormat[j] != u'\'') out += longTimeFormat[j++];
      i = j + 1;
      continue;
    }
    if (c == u'h' || c == u'H') {
      out += Number(hours, n);
    } else if (c == u'm') {
      out += Number(minutes, n);
    } else if (c == u's') {
      out += Number(seconds, n);
    } else if (c == u'z' || c == u't' || c == u'a' || c == u'A' || c == u'p' || c == u'P') {
      // milliseconds, time zone and AM/PM have no meaning for a span
    } else {
      out += QString(n, c);
    }
    i += n;
  }
  return out.simplified();
}

QString FormatDuration(int64_t milliseconds) {
  return FormatDuration(milliseconds, QLocale().timeFormat(QLocale::LongFormat));
}

void SetProgress64(QProgressBar& bar, uint64_t maximum, uint64_t position) {
  position = std::min(position, maximum);
  int shift = 0;
  while ((maximum >> shift) > uint64_t(INT_MAX)) ++shift;
  const int max = int(maximum >> shift);
  // QProgressBar::setValue paints the bar at once. Called from an encoder thread's Synchronize,
  // that paint would hold the encoder; with updates off while the value changes, turning them on
  // again asks for the paint at the next pass of the event loop instead, when the encoder goes on.
  const bool updates = bar.updatesEnabled();
  bar.setUpdatesEnabled(false);
  bar.setRange(0, max == 0 ? 1 : max);
  bar.setValue(max == 0 ? 0 : int(position >> shift));
  bar.setUpdatesEnabled(updates);
}

}  // namespace velmo
