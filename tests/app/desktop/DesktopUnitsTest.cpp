// The units without a window: the command line, a row's settings in short, a run's counts.
#include "velmo/app/core/CommandLine.h"
#include "velmo/app/core/RowSettingsText.h"
#include "velmo/run/RunSummary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace velmo {
namespace {

// Runs the parser once for each row and checks the two ways it can end: with a command line to go
// on with, or without one, but with an exit code and a text to print. Help and version end with 0,
// usage errors with 2.
TEST(CommandLineParse, OptionsAndPathsAreReadOrEndTheProgram) {
  struct Case {
    const char* name;
    QStringList arguments;  // after the program name
    // False for help and version as well as for errors; the exit code tells these apart.
    bool goesOn;
    int exitCode;
    const char* outputHas;  // a part of what is printed
    // The defaults let a row stop early: a row that ends the program gives no parsed values, since
    // the loop does not look at them.
    bool encode = false, exitWhenDone = false;
    std::optional<int> jobs = std::nullopt;
    QStringList paths = {};
  };
  // Relative paths are expected as absolute ones under the working folder, and cleaned: "a.wav"
  // becomes here + "/a.wav", and "/b/../c/" becomes "/c".
  const QString here = QDir::currentPath();
  const Case cases[] = {
      {"nothing", {}, true, 0, ""},
      {"long options", {"--encode", "--exit", "--jobs", "3", "/music"}, true, 0, "", true, true, 3, {"/music"}},
      {"short options", {"-e", "-x", "-j", "2", "a.wav", "/b/../c/"}, true, 0, "", true, true, 2,
       {here + "/a.wav", "/c"}},
      {"compacted short options", {"-ex", "x.flac"}, true, 0, "", true, true, std::nullopt, {here + "/x.flac"}},
      {"jobs given with =", {"--jobs=4"}, true, 0, "", false, false, 4},
      {"help", {"--help"}, false, 0, "[FILE|FOLDER]..."},
      {"short help", {"-h", "a.wav"}, false, 0, "--encode"},
      {"version", {"--version"}, false, 0, "Velmo "},
      {"short version", {"-v"}, false, 0, "beta\n"},
      {"jobs not a number", {"-j", "many"}, false, 2, "\"many\""},
      {"no jobs at all", {"--jobs", "0"}, false, 2, "\"0\""},
      {"jobs missing their number", {"--jobs"}, false, 2, "velmo: "},
      {"unknown option", {"--loud"}, false, 2, "loud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLineResult result = ParseCommandLine(QStringList{"/usr/bin/velmo"} + c.arguments);
    // An ASSERT, because the checks further down read through result.commandLine, which must hold
    // a value by then.
    ASSERT_EQ(result.commandLine.has_value(), c.goesOn);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.outputHas))) << result.output.toStdString();
    // Help and version were asked for, so their text is no error output; with exit code 2 it is.
    EXPECT_EQ(result.outputIsError, c.exitCode != 0);
    if (!c.goesOn) continue;
    // A start that goes on prints nothing at all, which the search for a part of the output above
    // cannot show.
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(result.commandLine->encode, c.encode);
    EXPECT_EQ(result.commandLine->exitWhenDone, c.exitWhenDone);
    EXPECT_EQ(result.commandLine->jobs, c.jobs);
    EXPECT_EQ(result.commandLine->paths, c.paths);
  }
}

// Returns a value, so it cannot use ASSERT, which needs a void function. A failed parse is
// recorded by EXPECT, and the caller goes on with a default command line instead of reading an
// empty optional.
CommandLine ParsedOrFail(const QStringList& arguments) {
  const CommandLineResult result = ParseCommandLine(QStringList{"velmo"} + arguments);
  EXPECT_TRUE(result.commandLine) << result.output.toStdString();
  return result.commandLine.value_or(CommandLine{});
}

// Each row's expected choices start from a default struct and change just what the arguments name,
// so a parser that also set some other compared field would fail the row.
TEST(CommandLineParse, EncoderAndRunChoicesApplyToThisStart) {
  // Builds an expected value inside the table: makes a default struct, lets the given lambda
  // change it, and returns it. The run lambda below does the same for the run's choices.
  const auto encoder = [](auto&& set) {
    CommandLineEncoder e;
    set(e);
    return e;
  };
  const auto run = [](auto&& set) {
    CommandLineRun r;
    set(r);
    return r;
  };
  const QString here = QDir::currentPath();
  struct Case {
    const char* name;
    QStringList arguments;
    CommandLineEncoder encoder;
    CommandLineRun run;
  };
  // Presets are expected as indexes in the order normal, high, low, voice: "High" gives 1 and
  // "voice" gives 3. Names of modes and presets are matched in any letter case, while a pattern
  // keeps its letters as typed. The output folder and the report path are made absolute and
  // cleaned: "out/../mp3/" becomes here + "/mp3".
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"CBR", {"-b", "192"}, encoder([](auto& e) { e.cbrBitrate = 192; }), {}},
      {"CBR, long", {"--bitrate=8"}, encoder([](auto& e) { e.cbrBitrate = 8; }), {}},
      {"VBR alone: LAME's own limits", {"-V", "2"},
       encoder([](auto& e) { e.vbrQuality = 2; }), {}},
      {"VBR with limits", {"--vbr", "0", "--min-bitrate", "64", "--max-bitrate", "320"},
       encoder([](auto& e) { e.vbrQuality = 0; e.minBitrate = 64; e.maxBitrate = 320; }), {}},
      {"VBR compacted", {"-V9"}, encoder([](auto& e) { e.vbrQuality = 9; }), {}},
      {"modes", {"-m", "joint"}, encoder([](auto& e) { e.mode = BE_MP3_MODE_JSTEREO; }), {}},
      {"dual channel", {"--mode", "dual"}, encoder([](auto& e) { e.mode = BE_MP3_MODE_DUALCHANNEL; }), {}},
      {"mode in capitals", {"--mode", "MONO"}, encoder([](auto& e) { e.mode = BE_MP3_MODE_MONO; }), {}},
      {"preset", {"--preset", "High"}, encoder([](auto& e) { e.quality = 1; }), {}},
      {"preset voice", {"--preset", "voice"}, encoder([](auto& e) { e.quality = 3; }), {}},
      {"output folder", {"-o", "out/../mp3/"}, {}, run([&](auto& r) { r.outputDir = here + "/mp3"; })},
      {"output folder, long", {"--output-dir", "/srv/MP3"}, {}, run([](auto& r) { r.outputDir = "/srv/MP3"; })},
      {"pattern", {"--pattern", "<artist>/<title>"}, {}, run([](auto& r) { r.namePattern = "<artist>/<title>"; })},
      {"empty pattern", {"--pattern="}, {}, run([](auto& r) { r.namePattern = ""; })},
      {"every placeholder in any case", {"--pattern", "<Folder>/<ARTIST><albumartist><album><title><track><disc><year><genre><filename>"}, {},
       run([](auto& r) { r.namePattern = "<Folder>/<ARTIST><albumartist><album><title><track><disc><year><genre><filename>"; })},
      {"safe names", {"--safe-names", "--ascii"}, {}, run([](auto& r) { r.safeNames = r.asciiNames = true; })},
      {"flags", {"--skip-existing", "--delete-source", "--quiet", "--no-split", "--replaygain"}, {},
       run([](auto& r) { r.skipExisting = r.deleteSource = r.quiet = r.noSplit = r.replayGain = true; })},
      {"mirror flags", {"--mirror", "--force", "--dry-run", "--overwrite"}, {},
       run([](auto& r) { r.mirror = r.force = r.dryRun = r.overwrite = true; })},
      {"report", {"--report", "run.jsonl"}, {}, run([&](auto& r) { r.reportPath = here + "/run.jsonl"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine parsed = ParsedOrFail(c.arguments);
    EXPECT_TRUE(parsed.encoder == c.encoder);
    EXPECT_TRUE(parsed.run == c.run);
    // The bitrate limits are left out of this condition because they are accepted only together
    // with --vbr, which already counts as a choice.
    EXPECT_EQ(parsed.encoder.any(), c.encoder.cbrBitrate || c.encoder.vbrQuality || c.encoder.mode || c.encoder.quality);
  }
  // The options of before are read as before beside the new ones.
  const CommandLine all = ParsedOrFail({"-ex", "-j", "2", "-b", "320", "-o", "/o", "/m"});
  EXPECT_TRUE(all.encode && all.exitWhenDone);
  EXPECT_EQ(all.jobs, 2);
  EXPECT_EQ(all.paths, QStringList{"/m"});
}

// Every row must be refused in the same way: no command line, exit code 2, and a message for the
// error output that starts with the program's name. The row adds the part that tells the user what
// was wrong or what is allowed.
TEST(CommandLineParse, BadValuesAreUsageErrorsThatNameWhatIsAllowed) {
  struct Case {
    QStringList arguments;
    const char* outputHas;
  };
  // Searched for as one piece, so a message must list all the rates in this order. 100 falls
  // between 96 and 112 and is refused, not rounded; the limits of VBR are held to the same list,
  // and 0 is no way to say "no limit".
  const char* rates = "8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320";
  // Besides single bad values, some rows hold values that are good alone but wrong together:
  // limits of 256 and 128 the wrong way round, a limit without --vbr, and CBR beside VBR. The list
  // "/" exists but is a folder, so it cannot be read as a list.
  const Case cases[] = {
      {{"-b", "100"}, rates},
      {{"--bitrate", "fast"}, "\"fast\""},
      {{"-b", "-128"}, rates},
      {{"-V", "10"}, "from 0 to 9, not \"10\""},
      {{"-V", "-1"}, "from 0 to 9"},
      {{"--vbr", "good"}, "\"good\""},
      {{"-V", "2", "--min-bitrate", "100"}, rates},
      {{"-V", "2", "--max-bitrate", "0"}, rates},
      {{"-V", "2", "--min-bitrate", "256", "--max-bitrate", "128"}, "above"},
      {{"--min-bitrate", "64"}, "go with --vbr"},
      {{"-b", "128", "-V", "2"}, "exclude each other"},
      {{"-m", "surround"}, "stereo, joint, dual, mono"},
      {{"--preset", "extreme"}, "normal, high, low, voice"},
      {{"--preset"}, "velmo: "},
      {{"-o", ""}, "--output-dir"},
      {{"--report="}, "--report"},
      {{"--files-from", "/nonexistent/list.txt"}, "/nonexistent/list.txt"},
      {{"--files-from", "/"}, "cannot read the list /"},
      {{"--pattern", "<artst>/<title>"}, "unknown placeholder <artst> in the pattern; the placeholders are "
                                         "<artist> <albumartist> <album> <title> <track> <disc> <year> "
                                         "<genre> <filename> <folder>"},
      {{"--pattern", "<title> <>"}, "unknown placeholder <>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLineResult result = ParseCommandLine(QStringList{"/usr/bin/velmo"} + c.arguments);
    EXPECT_FALSE(result.commandLine);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.outputIsError);
    EXPECT_TRUE(result.output.startsWith("velmo: ")) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.outputHas))) << result.output.toStdString();
  }
  // The help must mention each option here; "<folder>" is not an option but a placeholder of the
  // name pattern.
  const QString help = ParseCommandLine({"velmo", "--help"}).output;
  for (const char* option : {"--output-dir", "--pattern", "--skip-existing", "--delete-source", "--bitrate",
                             "--vbr", "--min-bitrate", "--max-bitrate", "--mode", "--preset", "--files-from",
                             "--report", "--quiet", "--no-split", "--replaygain", "--safe-names", "--ascii",
                             "<folder>", "--null", "--follow-links", "--mirror", "--force", "--dry-run"})
    EXPECT_TRUE(help.contains(option)) << option;
}

// A list of sources: a file, a folder, and a relative path, with every kind of line end.
struct ListFixture {
  // Removes the folder and its contents when the fixture goes, so the fixture must live until the
  // parser has looked at the paths on disk.
  QTemporaryDir dir;
  QString file, folder;
  QByteArray list;
  ListFixture() {
    file = dir.filePath("a b.wav");
    folder = dir.filePath("Music");
    // The file only has to exist, so it stays empty; the temporary QFile closes it at the end of
    // the statement. "rel.wav" and the last name in the list are not created here, yet both are
    // expected as sources that are not folders.
    QFile(file).open(QIODevice::WriteOnly);
    QDir().mkdir(folder);
    // Holds CR LF, LF and a lone CR as line ends. The empty line after the folder must give no
    // entry, and the folder's trailing slash must be gone from the parsed path. The names are
    // encoded as the file system has them, since a list is bytes and not text.
    list = QFile::encodeName(file) + "\r\n" + QFile::encodeName(folder) + "/\n\n" + "rel.wav\r" +
           QFile::encodeName(dir.filePath("東京.flac"));  // no line end at the end
  }
  // The sources expected from this list when the folder `named` is also given as an argument: that
  // one first, then the list's four entries in their order.
  QList<CommandLineSource> Expected(const QString& named) const {
    const QString here = QDir::currentPath();
    // A list's relative path has the working folder as its root.
    return {{named, true}, {file, false}, {folder, true}, {here + "/rel.wav", false, here},
            {dir.filePath("東京.flac"), false}};
  }
};

TEST(CommandLineParse, FilesFromAListFileComeAfterTheArgumentsEachWithWhetherItIsAFolder) {
  const ListFixture fixture;
  const QString listPath = fixture.dir.filePath("list.txt");
  QFile list(listPath);
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(fixture.list);
  // Closing writes out what QFile still buffers; the parser opens the file by its path and would
  // otherwise find it incomplete.
  list.close();

  // The folder stands after --files-from here and is still expected first: arguments come before
  // the list's entries wherever the option is placed.
  const CommandLine parsed = ParsedOrFail({"--files-from", listPath, fixture.dir.path()});
  EXPECT_EQ(parsed.sources, fixture.Expected(fixture.dir.path()));
  QStringList paths;
  for (const CommandLineSource& source : parsed.sources) paths << source.path;
  EXPECT_EQ(parsed.paths, paths);
}

// Puts a pipe in the place of standard input for the length of one parse, then puts the real input
// back before checking the result.
TEST(CommandLineParse, FilesFromStandardInput) {
  const ListFixture fixture;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The whole list is written before anyone reads, which works because it is short enough for the
  // pipe's buffer. The write end is closed next, so that the parser meets the end of the input
  // instead of waiting for more.
  ASSERT_EQ(::write(ends[1], fixture.list.constData(), size_t(fixture.list.size())), fixture.list.size());
  ::close(ends[1]);
  // Kept to restore the input afterwards. The check that can leave the test comes after the
  // restoring, so a failed parse does not leave later tests with the pipe as their input.
  const int savedInput = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  ::close(ends[0]);
  const CommandLineResult result = ParseCommandLine({"velmo", "--files-from", "-", fixture.dir.path()});
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  ASSERT_TRUE(result.commandLine) << result.output.toStdString();
  EXPECT_EQ(result.commandLine->sources, fixture.Expected(fixture.dir.path()));
}

// find -print0: with -0 every name is one NUL-ended entry, line ends in names included; a NUL in a
// list read by lines is a usage error that names its line.
TEST(CommandLineParse, FilesFromANulSeparatedList) {
  QTemporaryDir dir;
  const QString odd = dir.filePath("two\nlines.wav");
  const QString plain = dir.filePath("a.wav");
  const QString listPath = dir.filePath("list");
  // Opening for writing empties the file, so each call replaces the list before it; the QFile
  // closes as the lambda returns, before the parser reads. The ASSERT leaves only the lambda, not
  // the test.
  const auto writeList = [&](const QByteArray& bytes) {
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(bytes);
  };
  // The last NUL ends an empty entry, which must be skipped: two paths are expected, not three.
  writeList(QFile::encodeName(odd) + '\0' + QFile::encodeName(plain) + '\0' + '\0');
  for (const char* flag : {"-0", "--null"}) {
    const CommandLine parsed = ParsedOrFail({flag, "--files-from", listPath});
    EXPECT_EQ(parsed.paths, QStringList({odd, plain})) << flag;
  }
  const CommandLineResult byLines = ParseCommandLine({"velmo", "--files-from", listPath});
  EXPECT_EQ(byLines.exitCode, 2);
  EXPECT_EQ(byLines.output, "velmo: cannot read the list " + listPath +
                                ": line 2 holds a NUL byte (-0 reads a list of NUL-separated paths)\n");
  // An array with its size, because a plain C string would end at the NUL inside; the 1 taken off
  // is the literal's own closing NUL. CR LF counts as one line end and the empty line counts too:
  // "a.wav" is 1, "b.wav" 2, the empty one 3, and the name with the NUL 4.
  static const char crlfList[] = "a.wav\r\nb.wav\n\nc\0.wav\n";
  writeList(QByteArray(crlfList, sizeof crlfList - 1));
  EXPECT_TRUE(ParseCommandLine({"velmo", "--files-from", listPath}).output.contains(": line 4 holds a NUL byte"));
}

// Applies parsed choices to a row's record and checks that what was not chosen keeps the row's
// value.
TEST(CommandLineEncoderChoices, WriteTheRowsRecordAsTheDialogWould) {
  EncoderSettings vbrRow = DefaultSettings;
  vbrRow.bEnableVBR = vbrRow.bWriteVBRHeader = kRecordTrue;
  vbrRow.nVBRQuality = 4;
  vbrRow.dwBitrate = 64;
  vbrRow.dwMaxBitrate = 256;
  struct Case {
    const char* name;
    QStringList arguments;
    EncoderSettings row;
    // Expected of both the VBR switch and the VBR header flag, which must change together.
    bool vbr;
    uint32_t bitrate, maxBitrate;
    int32_t vbrQuality, mode, preset;
  };
  const EncoderSettings& d = DefaultSettings;
  // Going to CBR replaces the bitrate, 64 by 192, but leaves the row's upper limit of 256 and
  // quality of 4 as they were. VBR without limits does the reverse: it sets both limits to 0, so
  // the row's CBR bitrate is not taken for a lower limit. Mode and preset alone leave the kind of
  // encoding alone.
  const Case cases[] = {
      {"nothing given: the row's own", {}, vbrRow, true, 64, 256, 4, d.nMode, d.nPreset},
      {"CBR over VBR", {"-b", "192"}, vbrRow, false, 192, 256, 4, d.nMode, d.nPreset},
      {"VBR without limits", {"-V", "1"}, d, true, 0, 0, 1, d.nMode, d.nPreset},
      {"VBR with limits", {"-V", "3", "--min-bitrate", "32", "--max-bitrate", "224"}, d, true, 32, 224, 3, d.nMode, d.nPreset},
      {"mode and preset only", {"-m", "mono", "--preset", "low"}, vbrRow, true, 64, 256, 4, BE_MP3_MODE_MONO, QualityTable[2]},
      {"preset normal", {"--preset", "normal"}, d, false, d.dwBitrate, d.dwMaxBitrate, d.nVBRQuality, d.nMode, QualityTable[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, since the choices are written into the record and the rows must stay as given.
    EncoderSettings settings = c.row;
    ApplyCommandLineEncoder(ParsedOrFail(c.arguments).encoder, settings);
    EXPECT_EQ(settings.bEnableVBR != 0, c.vbr);
    EXPECT_EQ(settings.bWriteVBRHeader != 0, c.vbr);
    EXPECT_EQ(settings.dwBitrate, c.bitrate);
    EXPECT_EQ(settings.dwMaxBitrate, c.maxBitrate);
    EXPECT_EQ(settings.nVBRQuality, c.vbrQuality);
    EXPECT_EQ(settings.nMode, c.mode);
    EXPECT_EQ(settings.nPreset, c.preset);
  }
}

TEST(CommandLinePlatform, OffscreenOnlyWithoutAnyDisplayOrChosenPlatform) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    // The platform expected afterwards; null means that the variable must stay unset, which leaves
    // the choice to Qt.
    const char* chosen;
  };
  // A display variable that is set but empty counts as no display, as the second row shows. A
  // platform that was already chosen is kept, even without a display.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "offscreen"}, {"", "", nullptr, "offscreen"}, {":0", nullptr, nullptr, nullptr},
      {nullptr, "wayland-0", nullptr, nullptr},  {nullptr, nullptr, "xcb", "xcb"},
  };
  for (const Case& c : cases) {
    // Null removes the variable instead of emptying it. All three are set anew for each row,
    // because the function under test writes one of them itself: "offscreen" left from the first
    // row would look like a chosen platform in the second.
    const auto set = [](const char* name, const char* value) {
      if (value) qputenv(name, value); else qunsetenv(name);
    };
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    set("QT_QPA_PLATFORM", c.platform);
    ChooseDisplayPlatform();
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.chosen != nullptr) << c.display << c.wayland;
    if (c.chosen) EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.chosen);
  }
  // The last row leaves "xcb" behind; tests that run later in this process must not be sent to a
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

TEST(RowSettings, ShowTheEncodingInTheWordsOfTheOptionsDialog) {
  struct Case {
    bool vbr;
    int32_t mode, preset, vbrQuality;
    uint32_t bitrate, maxBitrate;
    const char* text;
  };
  // CBR shows one bitrate and the preset; the upper limit of 320 in the second row does not
  // appear. VBR shows its quality and the range of bitrates, and leaves the preset out, as in the
  // fourth row with LQP_HIGH.
  const Case cases[] = {
      {false, BE_MP3_MODE_STEREO, LQP_HIGH, 0, 128, 0, "CBR 128 Stereo High"},
      {false, BE_MP3_MODE_JSTEREO, LQP_VOICE, 0, 32, 320, "CBR 32 Join stereo Voice"},
      {false, BE_MP3_MODE_MONO, LQP_NORMAL, 0, 320, 0, "CBR 320 Mono Normal"},
      {true, BE_MP3_MODE_MONO, LQP_HIGH, 4, 64, 256, "VBR 4 64\u2013256 Mono"},
      {true, BE_MP3_MODE_STEREO, LQP_LOW, 0, 0, 0, "VBR 0 8\u2013320 Stereo"},  // no limits: LAME's own
  };
  for (const Case& c : cases) {
    EncoderSettings settings = DefaultSettings;
    settings.bEnableVBR = RecordBool(c.vbr);
    settings.nMode = c.mode;
    settings.nPreset = c.preset;
    settings.nVBRQuality = c.vbrQuality;
    settings.dwBitrate = c.bitrate;
    settings.dwMaxBitrate = c.maxBitrate;
    EXPECT_EQ(RowSettingsText(settings), QString::fromUtf8(c.text));
  }
}

// Checks how a run's jobs are divided into three counts, which add up to the number of jobs in
// every row.
TEST(RunCounting, JobsEndEncodedFailedOrStopped) {
  struct Case {
    const char* name;
    // A job is taken when the run starts on it; it is then completed, cut short by the stop, or
    // failed.
    int jobs, taken, completed, cutShort;
    bool stopped;
    int encoded, failed, stoppedJobs;
  };
  // After a stop, failed is what was taken but neither completed nor cut short, and the jobs not
  // taken count as stopped with those cut short: with 7 jobs, 6 taken, 4 completed and 1 cut
  // short, 1 failed and 2 stopped. Without a stop, a job not taken counts as failed: 3 jobs with 2
  // taken and completed give 1 failed.
  const Case cases[] = {
      {"all encoded", 5, 5, 5, 0, false, 5, 0, 0},
      {"two failed", 5, 5, 3, 0, false, 3, 2, 0},
      {"stopped in the third job", 7, 3, 2, 1, true, 2, 0, 5},
      {"stopped between jobs", 4, 2, 2, 0, true, 2, 0, 2},
      {"a failure, then stopped", 7, 6, 4, 1, true, 4, 1, 2},
      {"three jobs at once, all cut short", 5, 3, 0, 3, true, 0, 0, 5},
      {"stopped before the first job", 3, 0, 0, 0, true, 0, 0, 3},
      {"a source gone during the run", 3, 2, 2, 0, false, 2, 1, 0},
      {"no jobs", 0, 0, 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const RunCounts counts = CountRun(c.jobs, c.taken, c.completed, c.cutShort, c.stopped);
    EXPECT_EQ(counts.encoded, c.encoded) << c.name;
    EXPECT_EQ(counts.failed, c.failed) << c.name;
    EXPECT_EQ(counts.stopped, c.stoppedJobs) << c.name;
  }
  // The places are filled in the order encoded, failed, stopped, so a translation can put its own
  // words around the numbers.
  EXPECT_EQ(RunSummaryText("%1 encoded, %2 failed, %3 stopped", {5, 1, 1}), "5 encoded, 1 failed, 1 stopped");
  EXPECT_EQ(RunSummaryText("%1 kodiert, %2 fehlgeschlagen, %3 angehalten", {0, 2, 3}),
            "0 kodiert, 2 fehlgeschlagen, 3 angehalten");
}

}  // namespace
}  // namespace velmo
