#pragma once
// The texts a run shows on a terminal: the status line while it goes on
// ("37 of 412 done, 9%, 24.3× real time, 1 min 12 s left") and the summary at its end
// ("412 encoded, 3 skipped, 1 failed in 1 min 12 s"). The formats are data, so a language file
// can replace each of them (the names in quotes are its stored variables).

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {

struct RunLineTexts {
  QString encoded = QStringLiteral("%1 encoded");  // "LineEncoded"
  // "LineCopied": MP3 sources copied as they are, and companion files (--copy-files)
  QString copied = QStringLiteral("%1 copied");
  QString skipped = QStringLiteral("%1 skipped");  // "LineSkipped"
  QString failed = QStringLiteral("%1 failed");    // "LineFailed"
  QString stopped = QStringLiteral("%1 stopped");  // "LineStopped"
  QString notAudio = QStringLiteral("%1 not audio");  // "LineNotAudio": files left out as no audio
  // "LineMp3LeftOut": MP3 files a scan left out, since beside their sources they may be earlier MP3s
  // of this program (a run with --output-dir takes them).
  QString mp3LeftOut = QStringLiteral("%1 MP3 left out");
  // "LineSummary": the counts above joined by ", ", then the run's wall time.
  QString summary = QStringLiteral("%1 in %2");
  // "LineStatus": jobs ended, jobs in all, overall percent, audio time encoded per wall time.
  QString status = QStringLiteral("%1 of %2 done, %3%, %4× real time");
  QString estimate = QStringLiteral("%1 left");  // "LineEstimate": added to the status once known
  QString hours = QStringLiteral("%1 h");        // "LineHours"
  QString minutes = QStringLiteral("%1 min");    // "LineMinutes"
  QString seconds = QStringLiteral("%1 s");      // "LineSeconds"
  // A dry run's line of each job ("LinePlanEncode" …): the source, then the MP3's name.
  QString planEncode = QStringLiteral("encode %1 -> %2");
  QString planCopy = QStringLiteral("copy %1 -> %2");  // "LinePlanCopy": an MP3 source copied as it is
  QString planUpToDate = QStringLiteral("skip %1: %2 is up to date");
  QString planRepeat = QStringLiteral("skip %1: listed before");
  QString planKept = QStringLiteral("skip %1: %2 has no Velmo record of its source (--overwrite replaces it)");
  // "LinePlanShrunken": the source was cut since its MP3 was made from it.
  QString planShrunken =
      QStringLiteral("skip %1: %2 was made from a longer source (--overwrite replaces it)");
  QString planLossy = QStringLiteral("skip %1: lossy source left out");  // "LinePlanLossy"
  QString planFailed = QStringLiteral("fail %1: %2");  // "LinePlanFailed": the reason second
  QString planRemove = QStringLiteral("remove %1: its source %2 is gone");  // "LinePlanRemove": --mirror's
  // "LinePlanMove": a renamed source, whose old MP3 goes to its new name (the MP3, then the new name).
  QString planMove = QStringLiteral("move %1 -> %2");
  // "LineDryRun": the summary of a dry run, which writes nothing.
  QString dryRun = QStringLiteral("dry run, nothing written: %1");
};

// Each text with its stored variable's name, as the language file's loader takes them.
std::vector<std::pair<QString, QString*>> NamedTexts(RunLineTexts& texts);

struct RunTally {
  int encoded = 0;
  int skipped = 0;
  int failed = 0;
  int stopped = 0;
  int notAudio = 0;  // files the run left out before it started: no job of it
  int copied = 0;             // MP3 sources copied as they are: jobs
  int companionsCopied = 0;   // companion files (--copy-files): no jobs, told with the copies
  int mp3LeftOut = 0;         // MP3 files its scans left out: no jobs either
  int ended() const { return encoded + copied + skipped + failed + stopped; }
};

// "1 h 2 min 5 s", "1 min 12 s", "3 s": whole seconds, to the nearest.
QString DurationText(const RunLineTexts& texts, int64_t milliseconds);

// The encoded count always, the others when they are not 0, then the run's time.
QString SummaryLineText(const RunLineTexts& texts, const RunTally& tally, int64_t elapsedMs);

// speed: seconds of audio per second of wall time (one decimal); remainingMs: none until known.
QString StatusLineText(const RunLineTexts& texts, int jobsEnded, int jobs, int percent, double speed,
                       std::optional<int64_t> remainingMs);

}  // namespace velmo
