// The run's lines on a terminal: the status line rewriting itself under a pseudo-terminal, the
// summary line everywhere, nothing when quiet.
#include "velmo/run/TerminalRunDisplay.h"

#include "tests/support/ShippedTexts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velmo {
namespace {

TEST(RunLines, DurationsSummariesAndStatusInTheirFormats) {
  const RunLineTexts english;
  // Spans round to the nearest second, halves up: 499 ms gives 0 s, 500 ms gives 1 s. Once a
  // larger unit shows, the smaller ones stay even at zero; 100 hours stay hours, and a negative
  // span reads as 0 s.
  const std::pair<int64_t, const char*> durations[] = {
      {0, "0 s"}, {499, "0 s"}, {500, "1 s"}, {59499, "59 s"}, {60000, "1 min 0 s"},
      {72000, "1 min 12 s"}, {3600000, "1 h 0 min 0 s"}, {3725000, "1 h 2 min 5 s"}, {-5, "0 s"},
      {int64_t(100) * 3600000, "100 h 0 min 0 s"}};
  for (const auto& [ms, text] : durations) EXPECT_EQ(DurationText(english, ms), text) << ms;

  struct Summary {
    RunTally tally;
    int64_t ms;
    const char* text;
  };
  // The tally's order is encoded, skipped, failed, stopped, not audio, copied, while the line puts
  // copied right after encoded. Counts of zero are left out except encoded, so an empty run still
  // has a line.
  const Summary summaries[] = {
      {{412, 3, 1, 0}, 72000, "412 encoded, 3 skipped, 1 failed in 1 min 12 s"},
      {{5, 0, 0, 0}, 3000, "5 encoded in 3 s"},
      {{0, 0, 0, 0}, 0, "0 encoded in 0 s"},
      {{0, 10000, 0, 0}, 2000, "0 encoded, 10000 skipped in 2 s"},
      {{2, 0, 1, 4}, 1000, "2 encoded, 1 failed, 4 stopped in 1 s"},
      {{2, 1, 0, 0, 3, 5}, 1000, "2 encoded, 5 copied, 1 skipped, 3 not audio in 1 s"},
  };
  for (const Summary& s : summaries) EXPECT_EQ(SummaryLineText(english, s.tally, s.ms), s.text);

  // The speed keeps one decimal, so 24.345 shows as 24.3 and 24.35 as 24.4. Without an estimate
  // the comma before it goes too.
  EXPECT_EQ(StatusLineText(english, 37, 412, 9, 24.345, std::nullopt),
            QString::fromUtf8("37 of 412 done, 9%, 24.3× real time"));
  EXPECT_EQ(StatusLineText(english, 37, 412, 9, 24.35, 72000),
            QString::fromUtf8("37 of 412 done, 9%, 24.4× real time, 1 min 12 s left"));

  // A language file replaces each format; values are put in once, never read as formats.
  RunLineTexts german;
  german.encoded = "%1 kodiert";
  german.skipped = "%1 übersprungen";
  german.failed = "%1 fehlgeschlagen";
  german.summary = "%1 in %2";
  german.minutes = "%1 Min.";
  german.status = "%1 von %2 fertig, %3 %, %4× Echtzeit";
  german.estimate = "noch %1";
  EXPECT_EQ(SummaryLineText(german, {412, 3, 1, 0}, 72000),
            QString::fromUtf8("412 kodiert, 3 übersprungen, 1 fehlgeschlagen in 1 Min. 12 s"));
  EXPECT_EQ(StatusLineText(german, 1, 2, 50, 2, 1000), QString::fromUtf8("1 von 2 fertig, 50 %, 2.0× Echtzeit, noch 1 s"));
}

// The stored variables of a shipped language file.
TEST(RunLines, FrenchAndGermanTranslateEveryFormatWithItsPlaceholders) {
  RunLineTexts english;
  for (const char* language : {"fr", "de"}) {
    const QHash<QString, QString> variables = test::ShippedStoredVariables(language);
    for (const auto& [name, text] : NamedTexts(english)) {
      // Asserted before the lookup, as a missing name would otherwise be compared as an empty
      // text.
      ASSERT_TRUE(variables.contains(name)) << language << " lacks " << name.toStdString();
      EXPECT_EQ(test::Placeholders(variables[name]), test::Placeholders(*text)) << language << " " << name.toStdString();
    }
  }
}

// A pseudo-terminal in raw mode (bytes pass as written) of the given width.
struct Pty {
  int master = -1, slave = -1;
  explicit Pty(int columns) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    termios raw{};
    // Raw mode switches off the output processing that would turn \n into \r\n; Split would take
    // that \r for another rewrite.
    cfmakeraw(&raw);
    EXPECT_EQ(::openpty(&master, &slave, nullptr, &raw, &size), 0);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  // Everything written to the terminal up to a marker written after it.
  QByteArray Drain() const {
    // The marker travels behind the display's own output, so once it ends what was read, nothing
    // earlier is still on its way. Waiting for an end of file would not work, as the slave stays
    // open.
    const QByteArray marker = "\x01END\x01";
    EXPECT_EQ(::write(slave, marker.constData(), size_t(marker.size())), marker.size());
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // The ten seconds bound a marker that does not arrive; polling in steps of 100 ms lets the
    // loop check that bound again.
    while (!out.endsWith(marker) && timer.elapsed() < 10000) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, n);
    }
    EXPECT_TRUE(out.endsWith(marker));
    out.chop(marker.size());
    return out;
  }
};

// The texts each rewrite showed, in order, and what came after the last rewrite's clearing.
struct Screen {
  QList<QByteArray> rewrites;
  QByteArray tail;
};
// A rewrite starts with \r and ESC [ K (back to the first column, erase to the end of the line),
// so splitting at \r leaves an empty first part and then one part per rewrite. The last part is
// what followed the final clearing and becomes the tail: two rewrites showing A and then B with a
// newline give rewrites {A} and tail B.
Screen Split(const QByteArray& out) {
  Screen screen;
  const QList<QByteArray> parts = out.split('\r');
  for (qsizetype i = 1; i < parts.size(); ++i) {
    EXPECT_TRUE(parts[i].startsWith("\x1b[K")) << parts[i].toStdString();
    screen.rewrites << parts[i].mid(3);
  }
  EXPECT_TRUE(parts[0].isEmpty()) << parts[0].toStdString();
  if (!screen.rewrites.isEmpty()) screen.tail = screen.rewrites.takeLast();
  return screen;
}

// The clock reads the caller's variable by reference, so a test moves time by assigning to it.
// That variable has to outlive the display, and a temporary must not be passed.
TerminalRunDisplay::Setup SetupFor(int fd, const int64_t& now, bool quiet = false) {
  TerminalRunDisplay::Setup setup;
  setup.fd = fd;
  setup.quiet = quiet;
  setup.clock = [&now] { return now; };
  setup.repaintMs = 200;
  return setup;
}

TEST(TerminalRunDisplay, TheStatusLineRewritesItselfOnATerminalThenGivesWayToTheSummary) {
  const Pty pty(80);
  int64_t now = 1000;
  TerminalRunDisplay display(SetupFor(pty.slave, now));
  EXPECT_TRUE(display.showsStatus());

  display.RunStarted(3, 30.0);
  now = 2000;
  // 5 s of audio in 1 s is 5.0×, 5 of 30 s is 16% with the fraction dropped, and the remaining 25
  // s take 5 s at that speed.
  display.JobProgress(0, 5.0);
  now = 3000;
  display.JobEnded(0, JobOutcome::Encoded, 10.0);
  display.JobEnded(1, JobOutcome::Skipped, 10.0);  // within the repaint interval: not shown apart
  now = 3100;
  display.JobProgress(2, 1.0);                      // likewise
  now = 3500;
  // The two ended jobs' 20 s plus 5 s make 25 of 30, or 83%. Skipped audio counts for the
  // percentage but not for the speed: 10 + 5 s in 2.5 s is 6.0×.
  display.JobProgress(2, 5.0);
  now = 4000;
  // For the speed the failed job counts only the 5 s it had reached, 15 s in 3 s, while the
  // percentage takes its full 10 s.
  display.JobEnded(2, JobOutcome::Failed, 10.0);
  display.RunEnded();

  const Screen screen = Split(pty.Drain());
  const QList<QByteArray> expected = {
      "0 of 3 done, 0%, 0.0× real time",
      "0 of 3 done, 16%, 5.0× real time, 5 s left",
      "1 of 3 done, 33%, 5.0× real time, 4 s left",
      "2 of 3 done, 83%, 6.0× real time, 1 s left",
      "3 of 3 done, 100%, 5.0× real time, 0 s left",
  };
  EXPECT_EQ(screen.rewrites, expected);
  // The line is cleared and the summary written in its place.
  EXPECT_EQ(screen.tail, "1 encoded, 1 skipped, 1 failed in 3 s\n");
}

TEST(TerminalRunDisplay, ALineNeverPassesTheTerminalsWidth) {
  const Pty pty(24);
  int64_t now = 0;
  TerminalRunDisplay display(SetupFor(pty.slave, now));
  display.RunStarted(100000, 3600000.0);
  now = 1000;
  // 24 columns leave 23 characters, as the last column stays free; the speed of 36000.0× is
  // therefore cut after its first digit.
  display.JobProgress(7, 36000.0);
  display.RunEnded();
  const Screen screen = Split(pty.Drain());
  ASSERT_EQ(screen.rewrites.size(), 2);
  for (const QByteArray& line : screen.rewrites) EXPECT_LE(QString::fromUtf8(line).size(), 23) << line.toStdString();
  EXPECT_EQ(screen.rewrites[1], QByteArray("0 of 100000 done, 1%, 3"));
  EXPECT_EQ(screen.tail, "0 encoded in 1 s\n");  // the summary is not cut
}

TEST(TerminalRunDisplay, AMessageTakesTheLineAndTheStatusComesBackBelowIt) {
  const Pty pty(80);
  int64_t now = 0;
  TerminalRunDisplay display(SetupFor(pty.slave, now));
  // With a total length of zero the percentage goes by jobs, so one of two gives 50%.
  display.RunStarted(2, 0);
  now = 1000;
  display.JobEnded(0, JobOutcome::Failed, 0);
  // The clock has not moved since the last paint, yet the status returns at once: a message does
  // not wait for the repaint interval.
  display.WriteLine("a.wav: cannot be read");
  display.RunEnded();
  EXPECT_EQ(pty.Drain(), QByteArray("\r\x1b[K0 of 2 done, 0%, 0.0× real time"
                                    "\r\x1b[K1 of 2 done, 50%, 0.0× real time"
                                    "\r\x1b[Ka.wav: cannot be read\n"
                                    "\r\x1b[K1 of 2 done, 50%, 0.0× real time"
                                    "\r\x1b[K0 encoded, 1 failed in 1 s\n"));
}

TEST(TerminalRunDisplay, NotATerminalGetsOnlyTheSummaryAndQuietGetsNothing) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  int64_t now = 0;
  {
    TerminalRunDisplay display(SetupFor(pipeEnds[1], now));
    EXPECT_FALSE(display.showsStatus());
    display.RunStarted(2, 10);
    now = 5000;
    display.JobProgress(0, 5);
    display.JobEnded(0, JobOutcome::Encoded, 5);
    display.JobEnded(1, JobOutcome::Stopped, 5);
    display.RunEnded();
  }
  ::close(pipeEnds[1]);
  char buffer[256];
  // The write end is closed by now, so a display that wrote nothing gives end of file here instead
  // of a read that blocks.
  const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
  ::close(pipeEnds[0]);
  EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), "1 encoded, 1 stopped in 5 s\n");

  const Pty pty(80);
  // This display does get a terminal, so the quiet flag alone silences it.
  TerminalRunDisplay quiet(SetupFor(pty.slave, now, true));
  EXPECT_FALSE(quiet.showsStatus());
  quiet.RunStarted(1, 1);
  now = 9000;
  quiet.JobProgress(0, 1);
  quiet.JobEnded(0, JobOutcome::Encoded, 1);
  quiet.RunEnded();
  EXPECT_EQ(pty.Drain(), QByteArray());
}

}  // namespace
}  // namespace velmo
