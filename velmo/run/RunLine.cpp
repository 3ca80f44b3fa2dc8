/*
 * Builds the lines shown to the user by filling numbers into the replaceable formats of
 * RunLineTexts. NamedTexts gives a loader access to those formats by name, and the other functions
 * only read them. The summary and the status line both get their times from DurationText, so a
 * changed unit text shows in both.
 */
#include "velmo/run/RunLine.h"

#include <QStringList>
#include <algorithm>

namespace velmo {

// The pointers lead into the caller's texts: writing through one changes that format, and none may
// be used after texts is gone.
std::vector<std::pair<QString, QString*>> NamedTexts(RunLineTexts& texts) {
  return {{QStringLiteral("LineEncoded"), &texts.encoded}, {QStringLiteral("LineCopied"), &texts.copied},
          {QStringLiteral("LineSkipped"), &texts.skipped},
          {QStringLiteral("LineFailed"), &texts.failed},   {QStringLiteral("LineStopped"), &texts.stopped},
          {QStringLiteral("LineNotAudio"), &texts.notAudio}, {QStringLiteral("LineMp3LeftOut"), &texts.mp3LeftOut},
          {QStringLiteral("LineSummary"), &texts.summary}, {QStringLiteral("LineStatus"), &texts.status},
          {QStringLiteral("LineEstimate"), &texts.estimate}, {QStringLiteral("LineHours"), &texts.hours},
          {QStringLiteral("LineMinutes"), &texts.minutes}, {QStringLiteral("LineSeconds"), &texts.seconds},
          {QStringLiteral("LinePlanEncode"), &texts.planEncode}, {QStringLiteral("LinePlanCopy"), &texts.planCopy},
          {QStringLiteral("LinePlanUpToDate"), &texts.planUpToDate},
          {QStringLiteral("LinePlanRepeat"), &texts.planRepeat}, {QStringLiteral("LinePlanKept"), &texts.planKept},
          {QStringLiteral("LinePlanShrunken"), &texts.planShrunken}, {QStringLiteral("LinePlanLossy"), &texts.planLossy},
          {QStringLiteral("LinePlanFailed"), &texts.planFailed}, {QStringLiteral("LineDryRun"), &texts.dryRun},
          {QStringLiteral("LinePlanRemove"), &texts.planRemove}, {QStringLiteral("LinePlanMove"), &texts.planMove}};
}

QString DurationText(const RunLineTexts& texts, int64_t milliseconds) {
  // Adding half a second before the division rounds to the nearest: 1499 ms gives 1 s and 1500 ms
  // gives 2 s. A negative time counts as 0.
  const int64_t total = (std::max<int64_t>(milliseconds, 0) + 500) / 1000;
  const int64_t hours = total / 3600;
  // For 3725 s there is 1 hour, the remainder 125 gives 2 minutes, and 5 seconds are left.
  const int64_t minutes = total % 3600 / 60;
  const int64_t seconds = total % 60;
  QStringList parts;
  if (hours > 0) parts << QString(texts.hours).arg(hours);
  // Minutes are kept at 0 when there are hours, so 3605 s reads "1 h 0 min 5 s".
  if (hours > 0 || minutes > 0) parts << QString(texts.minutes).arg(minutes);
  // Seconds are added even at 0, so the text is not empty for a time of 0.
  parts << QString(texts.seconds).arg(seconds);
  return parts.join(u' ');
}

QString SummaryLineText(const RunLineTexts& texts, const RunTally& tally, int64_t elapsedMs) {
  QStringList counts{QString(texts.encoded).arg(tally.encoded)};
  // Two copied sources and three companion files read "5 copied", although RunTally::ended()
  // counts only the two.
  if (const int copied = tally.copied + tally.companionsCopied) counts << QString(texts.copied).arg(copied);
  if (tally.skipped) counts << QString(texts.skipped).arg(tally.skipped);
  if (tally.failed) counts << QString(texts.failed).arg(tally.failed);
  if (tally.stopped) counts << QString(texts.stopped).arg(tally.stopped);
  if (tally.notAudio) counts << QString(texts.notAudio).arg(tally.notAudio);
  if (tally.mp3LeftOut) counts << QString(texts.mp3LeftOut).arg(tally.mp3LeftOut);
  // Both values go in with one call, so a "%2" inside the joined counts would not be taken for a
  // place to fill.
  return QString(texts.summary).arg(counts.join(QStringLiteral(", ")), DurationText(texts, elapsedMs));
}

QString StatusLineText(const RunLineTexts& texts, int jobsEnded, int jobs, int percent, double speed,
                       std::optional<int64_t> remainingMs) {
  // The numbers are made into strings first because the form of arg that fills several places at
  // once takes strings. In "%3%" the last sign stays as the percent sign.
  QString line = QString(texts.status)
                     .arg(QString::number(jobsEnded), QString::number(jobs), QString::number(percent),
                          QString::number(speed, 'f', 1));
  // Only a missing value leaves the estimate out; a remaining time of 0 still adds "0 s left" with
  // the default texts.
  if (remainingMs) line += QStringLiteral(", ") + QString(texts.estimate).arg(DurationText(texts, *remainingMs));
  return line;
}

}  // namespace velmo
