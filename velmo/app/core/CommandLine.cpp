/*
 * Turns the program's arguments into either a filled CommandLine to go on with, or a text and exit
 * code to end with. The full parse checks values and combinations first and reads path lists last.
 * The short questions about help, the window, a run that exits or a dry run parse the same option
 * set but stop there, so they can be asked beforehand without using up standard input. They share
 * no parser or other changing state with the full parse. The encoder choices are kept apart from
 * any settings record until ApplyCommandLineEncoder writes them into one.
 */
#include "velmo/app/core/CommandLine.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/diagnostics/Result.h"
#include "velmo/diagnostics/Version.h"
#include "velmo/options/store/SettingsTable.h"
#include "velmo/run/DestinationPath.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <QRegularExpression>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace velmo {
namespace {

QCommandLineOption Flag(const QStringList& names, const char* description) {
  return QCommandLineOption(names, QString::fromUtf8(description));
}
// The value name is what makes Qt expect a value after the option; Flag gives none, so its options
// are plain switches.
QCommandLineOption Valued(const QStringList& names, const char* description, const char* value) {
  return QCommandLineOption(names, QString::fromUtf8(description), QString::fromUtf8(value));
}

// The parser finds an option by its names, so any fresh Options object can be used to query it. A
// member added here must also go into the list in Describe: Qt warns about an option it was not
// given and reports it as not set.
struct Options {
  QCommandLineOption encode = Flag({"e", "encode"}, "Encode the job list once the window shows.");
  QCommandLineOption exit = Flag({"x", "exit"},
                                 "Quit when that run ends; the exit code is 0 when every job produced "
                                 "its MP3 to the end, 1 otherwise.");
  QCommandLineOption jobs = Valued({"j", "jobs"}, "Encode N jobs at once.", "N");
  QCommandLineOption outputDir = Valued({"o", "output-dir"},
                                        "Write the MP3 files into DIR: folders named here keep their "
                                        "tree below it, files go into it directly.",
                                        "DIR");
  QCommandLineOption pattern = Valued({"pattern"},
                                      "Name the MP3 files from their tags, e.g. \"<artist>/<album>/<track> "
                                      "<title>\"; a / makes folders. Placeholders: <artist> <albumartist> "
                                      "<album> <title> <track> <disc> <year> <genre> <filename> <folder>. "
                                      "The pattern gives the whole path below DIR; <folder> is the "
                                      "source's folders below the folder named here.",
                                      "PATTERN");
  QCommandLineOption safeNames = Flag({"safe-names"},
                                      "Make every name below DIR one that FAT32, exFAT and NTFS take: "
                                      "< > : \" \\ | ? * become _, no trailing dots or spaces, no CON or NUL.");
  QCommandLineOption ascii = Flag({"ascii"},
                                  "Spell the names below DIR in ASCII only (é becomes e, ß becomes ss, a "
                                  "letter with no ASCII spelling _).");
  QCommandLineOption coverFromFolder = Flag({"cover-from-folder"},
                                            "Give a file without a picture its folder's cover, folder, front "
                                            "or albumart picture (the default with --output-dir).");
  QCommandLineOption noFolderCover = Flag({"no-folder-cover"}, "Copy embedded pictures only.");
  QCommandLineOption coverMax = Valued({"cover-max"},
                                       "Scale pictures larger than PX pixels on their longer side down to PX "
                                       "(a JPEG); 0: no limit.",
                                       "PX");
  QCommandLineOption copyFiles = Valued({"copy-files"},
                                        "Also copy the files of each source folder that match GLOBS (comma "
                                        "separated, such as cover art and booklets) where its MP3 files go, "
                                        "when missing or older there.",
                                        "GLOBS");
  QCommandLineOption skipExisting = Flag({"skip-existing"},
                                         "Skip the files whose MP3 exists and is not older than the source.");
  QCommandLineOption overwrite = Flag({"overwrite"},
                                      "With --output-dir: replace an MP3 at a file's name that Velmo did not "
                                      "make (one without its record of the source).");
  QCommandLineOption deleteSource = Flag({"delete-source"}, "Delete each source once its MP3 is complete.");
  QCommandLineOption mirror = Flag({"mirror"},
                                   "With --output-dir: after the run, remove the MP3 files there whose "
                                   "source, under one of the folders given, is gone.");
  QCommandLineOption force = Flag({"force"},
                                  "With --mirror: remove them even when they are more than 100 or a tenth "
                                  "of the MP3 files.");
  QCommandLineOption dryRun = Flag({"dry-run"},
                                   "Print what the run would do with each file, then its summary; write "
                                   "nothing. Runs without the window.");
  QCommandLineOption bitrate = Valued({"b", "bitrate"}, "Encode at a constant bit rate of KBPS kbit/s.", "KBPS");
  // Short names are case-sensitive: -V takes a quality, while -v shows the version.
  QCommandLineOption vbr = Valued({"V", "vbr"},
                                  "Encode at a variable bit rate of quality N, from 0 (best) to 9.", "N");
  QCommandLineOption minBitrate = Valued({"min-bitrate"},
                                         "With --vbr: the lowest bit rate in kbit/s (otherwise no limit).", "KBPS");
  QCommandLineOption maxBitrate = Valued({"max-bitrate"},
                                         "With --vbr: the highest bit rate in kbit/s (otherwise no limit).", "KBPS");
  QCommandLineOption mode = Valued({"m", "mode"},
                                   "Channel mode: stereo, joint, dual or mono. A run without a window otherwise "
                                   "encodes as lame does: joint stereo, a mono file kept mono.",
                                   "MODE");
  QCommandLineOption preset = Valued(
      {"preset"}, "Quality: normal, high, low or voice. A run without a window otherwise takes LAME's own.", "NAME");
  QCommandLineOption filesFrom = Valued({"files-from"},
                                        "Add the files and folders listed in FILE, one path per line "
                                        "(\"-\": standard input).",
                                        "FILE");
  QCommandLineOption nullSeparated = Flag({"0", "null"},
                                          "With --files-from: the paths are separated by NUL bytes, as "
                                          "find -print0 writes them.");
  QCommandLineOption followLinks = Flag({"follow-links"},
                                        "Scan folders reached through symbolic links too (each folder once).");
  QCommandLineOption report = Valued({"report"}, "Write one JSON line per job to FILE as the job ends.", "FILE");
  QCommandLineOption quiet = Flag({"quiet"}, "Print neither the status line nor the summary line.");
  QCommandLineOption noSplit = Flag({"no-split"}, "Encode every file as one job, never in pieces.");
  QCommandLineOption noCue = Flag({"no-cue"}, "Encode disc images whole, not one MP3 per track of their CUE sheet.");
  QCommandLineOption replayGain = Flag({"replaygain"}, "Measure the loudness and write ReplayGain values into the tags.");
  QCommandLineOption lossy = Valued({"lossy"},
                                    "Lossy sources (MP3, AAC, Vorbis, Opus...): encode them again, copy MP3 "
                                    "files as they are (the others are encoded), or skip them all.",
                                    "encode|copy|skip");
  // Help and version are ordinary flags here, not Qt's built-in ones, so that Answer decides what
  // is returned and nothing is printed or ended during the parse.
  QCommandLineOption help = Flag({"h", "help"}, "Show this help and quit.");
  QCommandLineOption version = Flag({"v", "version"}, "Show the version and quit.");
};

// The names the command line takes for the options dialog's lists, in the lists' order.
const QStringList kModeNames = {QStringLiteral("stereo"), QStringLiteral("joint"), QStringLiteral("dual"),
                                QStringLiteral("mono")};
// Runs parallel to kModeNames: a word's position there is the index here, so "dual" at 2 gives
// BE_MP3_MODE_DUALCHANNEL. Change both lists together.
constexpr int32_t kModeValues[] = {BE_MP3_MODE_STEREO, BE_MP3_MODE_JSTEREO, BE_MP3_MODE_DUALCHANNEL,
                                   BE_MP3_MODE_MONO};
// The quality list ("Normal", "High", "Low", "Voice"), in QualityTable's order.
const QStringList kQualityNames = {QStringLiteral("normal"), QStringLiteral("high"), QStringLiteral("low"),
                                   QStringLiteral("voice")};
// --lossy's words, in the order of LossySources.
const QStringList kLossyNames = {QStringLiteral("encode"), QStringLiteral("copy"), QStringLiteral("skip")};

void Describe(QCommandLineParser& parser, const Options& options) {
  parser.setApplicationDescription(QStringLiteral("Velmo encodes audio files into MP3 files."));
  // Letters after a single dash are separate short options: -ex means --encode --exit, and -V2
  // gives --vbr the value 2. A long name therefore needs two dashes.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.addOptions({options.encode, options.exit, options.jobs, options.outputDir, options.pattern,
                     options.safeNames, options.ascii, options.coverFromFolder, options.noFolderCover,
                     options.coverMax, options.copyFiles,
                     options.skipExisting, options.overwrite, options.deleteSource, options.mirror, options.force,
                     options.dryRun, options.bitrate, options.vbr,
                     options.minBitrate, options.maxBitrate, options.mode, options.preset, options.filesFrom,
                     options.nullSeparated, options.followLinks, options.report, options.quiet, options.noSplit,
                     options.noCue, options.replayGain, options.lossy, options.help, options.version});
  parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"),
                               QStringLiteral("Files to add to the job list; folders are searched for "
                                              "audio files, subfolders included."),
                               QStringLiteral("[FILE|FOLDER]..."));
}

// Whether the arguments parse, with nothing read yet: no --files-from list, no check of a value.
bool ParsedOptions(const QStringList& arguments, QCommandLineParser& parser, const Options& options) {
  Describe(parser, options);
  // Qt's parse, unlike its process, neither prints nor ends the program on an error; it returns
  // false and leaves the decision to the caller.
  return parser.parse(arguments);
}

// The parser's help names the program as the application object has it: argv[0] as it was given.
// Before that object exists it shows a placeholder instead.
QString HelpText(const QCommandLineParser& parser, const QStringList& arguments) {
  QString text = parser.helpText();
  const QString placeholder = QStringLiteral("<executable_name>");
  // An empty argument list has no program name to show, so the text falls back to velmo.
  if (text.contains(placeholder)) text.replace(placeholder, arguments.value(0, QStringLiteral("velmo")));
  return text;
}

// Leaves commandLine unset, which is how the caller learns that the program is to end rather than
// go on.
CommandLineResult Ending(const QString& output, bool isError, int exitCode) {
  CommandLineResult result;
  result.output = output;
  result.outputIsError = isError;
  result.exitCode = exitCode;
  return result;
}

// Only the last part of argv[0] goes in front of usage errors: /usr/bin/velmo gives velmo.
QString ProgramName(const QStringList& arguments) {
  return arguments.isEmpty() ? QStringLiteral("velmo") : QFileInfo(arguments.first()).fileName();
}

// The help or the version when a parsed command line asks for one (help first).
std::optional<CommandLineResult> Answer(const QCommandLineParser& parser, const Options& options,
                                        const QStringList& arguments) {
  if (parser.isSet(options.help)) return Ending(HelpText(parser, arguments), false, 0);
  if (parser.isSet(options.version)) return Ending(QStringLiteral("Velmo %1\n").arg(GetVersionText()), false, 0);
  return std::nullopt;
}

// cleanPath works on the text alone: it drops "." parts, doubled slashes and a trailing slash, and
// resolves ".." without following links. The prefix test for a source's root in ParseCommandLine
// needs this uniform form.
QString AbsolutePath(const QString& path) { return QDir::cleanPath(AbsolutePathOf(path)); }

// Built from the same table that BitrateOf checks against, so the rates offered in an error
// message are exactly those accepted.
QString BitrateList() {
  QStringList rates;
  for (const uint32_t kbps : BitrateTable) rates << QString::number(kbps);
  return rates.join(QStringLiteral(", "));
}

// Takes only a rate that stands in the table; a number between two entries is refused, not
// rounded. Text such as "128k", a negative number or one too large for the type fails in toUInt
// already.
std::optional<uint32_t> BitrateOf(const QString& text) {
  bool isNumber = false;
  const uint32_t kbps = text.toUInt(&isNumber);
  if (!isNumber) return std::nullopt;
  for (const uint32_t allowed : BitrateTable)
    if (allowed == kbps) return kbps;
  return std::nullopt;
}

// Everything standard input holds, to its end.
Result<QByteArray> ReadStandardInput() {
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    // A read may return fewer bytes than asked for, as pipes often do, so only 0 counts as the end
    // of the input.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return bytes;
    // A read interrupted by a signal (EINTR) matches neither branch and is simply tried again. Any
    // other error drops the bytes gathered so far, so that a partial list is never returned as a
    // whole one.
    if (n > 0)
      bytes.append(buffer, n);
    else if (errno != EINTR)
      return Failure(SystemText(errno));
  }
}

// The paths of a list, one per line (CR, LF or CR LF end a line, as in VELMO_AUTOENCODE_FILES), or
// with nulSeparated one per NUL-ended entry (find -print0: any name, line ends included); empty
// entries name no file. A NUL in a list of lines is refused with its line: such a list was meant
// for -0, and read by lines it would name files that do not exist.
}  // namespace

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  // The same conversion is used for the entries of a NUL-separated list, so a path arrives in the
  // same form either way.
  for (int i = 0; i < argc; ++i) arguments << PathFromBytes(argv[i]);
  return arguments;
}

namespace {

// Loads the whole list before splitting it. Each failure comes back as a reason, which
// ParseCommandLine puts into its usage error.
Result<QStringList> ReadPathList(const QString& name, bool nulSeparated) {
  QByteArray bytes;
  // Only the bare "-" means standard input; a file of that name can be given as ./-.
  if (name == QLatin1String("-")) {
    Result<QByteArray> input = ReadStandardInput();
    if (!input) return input.failure();
    bytes = std::move(*input);
  } else {
    QFile file;
    if (const Result<> opened = OpenToRead(file, name); !opened) return opened.failure();
    bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state has to be checked, or a
    // list cut short would pass as complete.
    if (file.error() != QFileDevice::NoError) return Failure(file.errorString());
  }
  if (nulSeparated) {
    QStringList paths;
    // The last entry of find -print0 ends in a NUL too, so the split yields an empty piece after
    // it: "a", NUL, "b", NUL gives "a", "b" and "". The test for empty entries drops it.
    for (const QByteArray& entry : bytes.split('\0'))
      if (!entry.isEmpty()) paths << PathFromBytes(entry);
    return paths;
  }
  // CR LF has to come first among the alternatives; otherwise its CR would match alone and one
  // line end would count as two.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
    const qsizetype line = QString::fromLatin1(bytes.left(nul)).split(lineEnd).size();
    return Failure(QStringLiteral("line %1 holds a NUL byte (-0 reads a list of NUL-separated paths)").arg(line));
  }
  return PathsOfLines(bytes);
}

}  // namespace

void ApplyCommandLineEncoder(const CommandLineEncoder& encoder, EncoderSettings& settings) {
  // The mean and maximum fields are not cleared here: a constant rate needs only the flags and
  // dwBitrate.
  if (encoder.cbrBitrate) {
    settings.bEnableVBR = RecordBool(false);
    settings.bWriteVBRHeader = RecordBool(false);
    settings.dwBitrate = *encoder.cbrBitrate;
  }
  // With VBR, dwBitrate holds the lower limit instead of the constant rate: quality 2 with a
  // minimum of 128 and no maximum gives dwBitrate 128 and dwMaxBitrate 0. Both limits are written
  // even when not given, so values from an earlier setting do not stay behind. If both kinds of
  // rate were set, this later block would win; ParseCommandLine refuses that pair.
  if (encoder.vbrQuality) {
    settings.bEnableVBR = RecordBool(true);
    settings.bWriteVBRHeader = RecordBool(true);
    settings.nVBRQuality = *encoder.vbrQuality;
    settings.dwBitrate = encoder.minBitrate.value_or(0);
    settings.dwMaxBitrate = encoder.maxBitrate.value_or(0);
  }
  if (encoder.mode) settings.nMode = *encoder.mode;
  // The choice is a position in QualityTable, not the preset value itself. The range test comes
  // before the indexing, and a position outside the table leaves nPreset as it was.
  if (encoder.quality && *encoder.quality >= 0 && *encoder.quality < int(QualityTable.size()))
    settings.nPreset = QualityTable[size_t(*encoder.quality)];
}

// Stops at the first problem, so one message is reported at a time. Sources are gathered only
// after the option checks, so a wrong option is reported before a list is opened or standard input
// is read.
CommandLineResult ParseCommandLine(const QStringList& arguments) {
  const QString program = ProgramName(arguments);
  QCommandLineParser parser;
  const Options options;
  Describe(parser, options);
  // Usage errors go to standard error with exit code 2, which keeps them apart from the 1 that
  // --exit documents for a run with failed jobs.
  const auto usage = [&program](const QString& message) {
    return Ending(QStringLiteral("%1: %2\n").arg(program, message), true, 2);
  };
  if (!parser.parse(arguments)) return usage(parser.errorText());
  // Comes before the value checks, so --help together with --jobs 0 still shows the help.
  if (std::optional<CommandLineResult> answer = Answer(parser, options, arguments)) return *answer;

  CommandLine commandLine;
  commandLine.encode = parser.isSet(options.encode);
  commandLine.exitWhenDone = parser.isSet(options.exit);
  commandLine.followLinks = parser.isSet(options.followLinks);
  if (parser.isSet(options.jobs)) {
    bool isNumber = false;
    // When an option is repeated, value gives the last one: -j 2 -j 4 means 4. Text such as "two"
    // or "2.5" clears isNumber.
    const int jobs = parser.value(options.jobs).toInt(&isNumber);
    if (!isNumber || jobs < 1)
      return usage(QStringLiteral("the number of jobs must be a whole number of 1 or more, not \"%1\"")
                       .arg(parser.value(options.jobs)));
    commandLine.jobs = jobs;
  }

  // Encoder settings, checked against the options dialog's own lists.
  CommandLineEncoder& encoder = commandLine.encoder;
  // An empty return means there is nothing to report, whether the option is absent or its rate was
  // accepted; a returned result is the usage error to pass on. The field stays unset only when the
  // option is absent or refused.
  const auto bitrateOption = [&](const QCommandLineOption& option, const char* name,
                                 std::optional<uint32_t>& field) -> std::optional<CommandLineResult> {
    if (!parser.isSet(option)) return std::nullopt;
    field = BitrateOf(parser.value(option));
    if (field) return std::nullopt;
    return usage(QStringLiteral("%1 must be one of %2 (kbit/s), not \"%3\"")
                     .arg(QLatin1String(name), BitrateList(), parser.value(option)));
  };
  if (auto error = bitrateOption(options.bitrate, "--bitrate", encoder.cbrBitrate)) return *error;
  if (auto error = bitrateOption(options.minBitrate, "--min-bitrate", encoder.minBitrate)) return *error;
  if (auto error = bitrateOption(options.maxBitrate, "--max-bitrate", encoder.maxBitrate)) return *error;
  if (parser.isSet(options.vbr)) {
    bool isNumber = false;
    const int quality = parser.value(options.vbr).toInt(&isNumber);
    // The upper bound comes from the settings table and is also put into the message, so the check
    // and its wording change together.
    if (!isNumber || quality < 0 || quality > int(settings::VBRQuality.largest))
      return usage(QStringLiteral("--vbr must be a whole number from 0 to %1, not \"%2\"")
                       .arg(int(settings::VBRQuality.largest))
                       .arg(parser.value(options.vbr)));
    encoder.vbrQuality = quality;
  }
  // The combinations are tested on the parsed fields, so they have to follow the single-value
  // checks above.
  if (encoder.cbrBitrate && encoder.vbrQuality)
    return usage(QStringLiteral("--bitrate (a constant bit rate) and --vbr (a variable one) exclude each other"));
  // ApplyCommandLineEncoder reads the limits only in its VBR branch, so without --vbr they would
  // have no effect; refusing them tells the user so.
  if ((encoder.minBitrate || encoder.maxBitrate) && !encoder.vbrQuality)
    return usage(QStringLiteral("--min-bitrate and --max-bitrate go with --vbr"));
  // Equal limits pass, since only a minimum above the maximum is contradictory.
  if (encoder.minBitrate && encoder.maxBitrate && *encoder.minBitrate > *encoder.maxBitrate)
    return usage(QStringLiteral("--min-bitrate (%1) is above --max-bitrate (%2)")
                     .arg(*encoder.minBitrate)
                     .arg(*encoder.maxBitrate));
  // An option whose value is one word of a list, in any letter case: set gets its position.
  const auto wordOption = [&](const QCommandLineOption& option, const char* name, const QStringList& words,
                              const std::function<void(qsizetype)>& set) -> std::optional<CommandLineResult> {
    if (!parser.isSet(option)) return std::nullopt;
    // Only the given word is lowered, so the words in the lists must stay lower case. "Joint"
    // becomes "joint" and is found at 1; an unknown word gives -1.
    const qsizetype at = words.indexOf(parser.value(option).toLower());
    if (at >= 0) {
      set(at);
      return std::nullopt;
    }
    return usage(QStringLiteral("%1 must be one of %2, not \"%3\"")
                     .arg(QLatin1String(name), words.join(QStringLiteral(", ")), parser.value(option)));
  };
  // The mode is translated to its encoder value here, so position 1 is stored as
  // BE_MP3_MODE_JSTEREO.
  if (auto error = wordOption(options.mode, "--mode", kModeNames, [&](qsizetype at) { encoder.mode = kModeValues[at]; }))
    return *error;
  // Unlike the mode, the quality stays a position; ApplyCommandLineEncoder looks it up in
  // QualityTable.
  if (auto error = wordOption(options.preset, "--preset", kQualityNames, [&](qsizetype at) { encoder.quality = int(at); }))
    return *error;

  CommandLineRun& run = commandLine.run;
  if (parser.isSet(options.outputDir)) {
    // An empty outputDir stands for "not given", so an empty value, as from -o "", is refused
    // instead of being taken for that.
    if (parser.value(options.outputDir).isEmpty()) return usage(QStringLiteral("--output-dir names no folder"));
    run.outputDir = AbsolutePath(parser.value(options.outputDir));
  }
  if (parser.isSet(options.pattern)) {
    // Checked at the parse, so a bad pattern ends the program with a usage error before any job
    // starts.
    if (const Result<> checked = CheckPattern(parser.value(options.pattern)); !checked) return usage(checked.reason());
    run.namePattern = parser.value(options.pattern);
  }
  run.safeNames = parser.isSet(options.safeNames);
  run.asciiNames = parser.isSet(options.ascii);
  if (parser.isSet(options.coverFromFolder) && parser.isSet(options.noFolderCover))
    return usage(QStringLiteral("--cover-from-folder and --no-folder-cover exclude each other"));
  // folderCovers has three states: true, false, and unset when neither option is given. As the
  // pair is refused above, at most one of these two assignments runs.
  if (parser.isSet(options.coverFromFolder)) run.folderCovers = true;
  if (parser.isSet(options.noFolderCover)) run.folderCovers = false;
  if (parser.isSet(options.coverMax)) {
    bool isNumber = false;
    const int pixels = parser.value(options.coverMax).toInt(&isNumber);
    // 0 is a valid value here and means no limit, whereas an unset coverMax means the option was
    // not given.
    if (!isNumber || pixels < 0 || pixels > int(settings::CoverMax.largest))
      return usage(QStringLiteral("--cover-max must be a whole number of pixels from 0 to %1, not \"%2\"")
                       .arg(int(settings::CoverMax.largest))
                       .arg(parser.value(options.coverMax)));
    run.coverMax = pixels;
  }
  // An empty value is stored too, so "given but empty" stays distinct from "not given".
  if (parser.isSet(options.copyFiles)) run.copyFiles = parser.value(options.copyFiles);
  if (parser.isSet(options.report)) {
    if (parser.value(options.report).isEmpty()) return usage(QStringLiteral("--report names no file"));
    run.reportPath = AbsolutePath(parser.value(options.report));
  }
  // The switches from here to replayGain are copied without checking them against each other;
  // --force without --mirror, for example, is accepted and just recorded.
  run.skipExisting = parser.isSet(options.skipExisting);
  run.overwrite = parser.isSet(options.overwrite);
  run.deleteSource = parser.isSet(options.deleteSource);
  run.dryRun = parser.isSet(options.dryRun);
  run.mirror = parser.isSet(options.mirror);
  run.force = parser.isSet(options.force);
  run.quiet = parser.isSet(options.quiet);
  run.noSplit = parser.isSet(options.noSplit);
  run.noCue = parser.isSet(options.noCue);
  run.replayGain = parser.isSet(options.replayGain);
  // The position is cast straight to LossySources, so reordering either the enum or kLossyNames
  // alone would make a word select another treatment.
  if (auto error = wordOption(options.lossy, "--lossy", kLossyNames, [&](qsizetype at) { run.lossy = LossySources(at); }))
    return *error;

  QStringList named = parser.positionalArguments();
  // values returns every occurrence, so --files-from may be given several times; the lists are
  // appended in that order, and -0 applies to all of them.
  for (const QString& list : parser.values(options.filesFrom)) {
    const Result<QStringList> listed = ReadPathList(list, parser.isSet(options.nullSeparated));
    if (!listed)
      return usage(QStringLiteral("cannot read the list %1: %2")
                       .arg(list == QLatin1String("-") ? QStringLiteral("on standard input") : list, listed.reason()));
    named << *listed;
  }
  // Marks where the arguments end and the list entries begin in named: with two arguments and one
  // listed path it is 2, so index 2 is the first path from a list.
  const qsizetype positionals = parser.positionalArguments().size();  // the lists' paths follow
  for (qsizetype at = 0; at < named.size(); ++at) {
    const QString& path = named[at];
    // Empty arguments are skipped here rather than removed from named, which would shift the
    // indexes that are compared with positionals.
    if (path.isEmpty()) continue;
    CommandLineSource source;
    source.path = AbsolutePath(path);
    source.folder = IsFolderAt(source.path);
    // A list's relative path keeps its folders below -o, a folder's own name included, so shards of
    // one library made by `find .` on several machines write one tree.
    const QString here = AbsolutePath(QStringLiteral("."));
    // The path as written is tested for being relative, since source.path is already absolute. In
    // /music, the entry ./Artist/Album gets the root /music, while ../other/x leaves that folder
    // and gets none. The slash after here keeps /musical/x from matching; for the folder / it is
    // already there. The entry "." equals here and does not match, so as a folder it serves as its
    // own root.
    if (at >= positionals && QFileInfo(path).isRelative() &&
        source.path.startsWith(here == QLatin1String("/") ? here : here + u'/'))
      source.root = here;
    // Both lists grow together, so the same index in paths and sources names the same path.
    commandLine.paths << source.path;
    commandLine.sources << source;
  }

  CommandLineResult result;
  result.commandLine = commandLine;
  return result;
}

// Uses the same Answer as the full parse but skips its value checks, so a wrong value beside
// --help does not matter here either.
std::optional<CommandLineResult> HelpOrVersion(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  if (!ParsedOptions(arguments, parser, options)) return std::nullopt;
  return Answer(parser, options, arguments);
}

// Either --encode or --exit alone still means a window; it takes both together, or --dry-run, to
// do without one. Arguments that do not parse give false here, as in the two questions below, so
// false alone does not mean a run without a window.
bool AsksForWindow(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  return ParsedOptions(arguments, parser, options) && !parser.isSet(options.help) &&
         !parser.isSet(options.version) && !(parser.isSet(options.encode) && parser.isSet(options.exit)) &&
         !parser.isSet(options.dryRun);
}

// --dry-run is not looked at, so -e -x --dry-run gets true both here and from AsksForDryRun. A
// caller that treats the two differently must choose which to ask first.
bool AsksForRunAndExit(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  return ParsedOptions(arguments, parser, options) && !parser.isSet(options.help) &&
         !parser.isSet(options.version) && parser.isSet(options.encode) && parser.isSet(options.exit);
}

// --encode and --exit play no part in the answer; --dry-run alone is enough.
bool AsksForDryRun(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  return ParsedOptions(arguments, parser, options) && !parser.isSet(options.help) &&
         !parser.isSet(options.version) && parser.isSet(options.dryRun);
}

void PrintCommandLineOutput(const CommandLineResult& result) {
  // A result that lets the program go on carries no text, so it prints nothing and may be passed
  // here as well.
  if (result.output.isEmpty()) return;
  std::FILE* stream = result.outputIsError ? stderr : stdout;
  // The text is converted to the locale's encoding. The temporary byte array lives until the end
  // of this statement, so its pointer stays valid for the whole fputs call.
  std::fputs(ShownLines(result.output).toLocal8Bit().constData(), stream);
  // Standard output is usually buffered in full when it goes to a pipe or file; flushing hands the
  // text over now instead of leaving it to the program's end.
  std::fflush(stream);
}

// A variable that is set but empty counts as missing, so DISPLAY="" is treated as no display. A
// platform the user has named in QT_QPA_PLATFORM is kept. The choice is written into the process
// environment, where Qt reads it when the application object is created.
void ChooseDisplayPlatform() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace velmo
