#include "velmo/app/core/CommandLine.h"

#include "velmo/diagnostics/Result.h"
#include "velmo/diagnostics/Version.h"
#include "velmo/options/store/SettingsTable.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
QCommandLineOption Valued(const QStringList& names, const char* description, const char* value) {
  return QCommandLineOption(names, QString::fromUtf8(description), QString::fromUtf8(value));
}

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
                                      "<album> <title> <track> <disc> <year> <genre> <filename>.",
                                      "PATTERN");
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
  QCommandLineOption vbr = Valued({"V", "vbr"},
                                  "Encode at a variable bit rate of quality N, from 0 (best) to 9.", "N");
  QCommandLineOption minBitrate = Valued({"min-bitrate"},
                                         "With --vbr: the lowest bit rate in kbit/s (otherwise no limit).", "KBPS");
  QCommandLineOption maxBitrate = Valued({"max-bitrate"},
                                         "With --vbr: the highest bit rate in kbit/s (otherwise no limit).", "KBPS");
  QCommandLineOption mode = Valued({"m", "mode"}, "Channel mode: stereo, joint, dual or mono.", "MODE");
  QCommandLineOption preset = Valued({"preset"}, "Quality: normal, high, low or voice.", "NAME");
  QCommandLineOption filesFrom = Valued({"files-from"},
                                        "Add the files and folders listed in FILE, one path per line "
                                        "(\"-\": standard input).",
                                        "FILE");
  QCommandLineOption report = Valued({"report"}, "Write one JSON line per job to FILE as the job ends.", "FILE");
  QCommandLineOption quiet = Flag({"quiet"}, "Print neither the status line nor the summary line.");
  QCommandLineOption noSplit = Flag({"no-split"}, "Encode every file as one job, never in pieces.");
  QCommandLineOption replayGain = Flag({"replaygain"}, "Measure the loudness and write ReplayGain values into the tags.");
  QCommandLineOption help = Flag({"h", "help"}, "Show this help and quit.");
  QCommandLineOption version = Flag({"v", "version"}, "Show the version and quit.");
};

// The names the command line takes for the options dialog's lists, in the lists' order.
const QStringList kModeNames = {QStringLiteral("stereo"), QStringLiteral("joint"), QStringLiteral("dual"),
                                QStringLiteral("mono")};
constexpr int32_t kModeValues[] = {BE_MP3_MODE_STEREO, BE_MP3_MODE_JSTEREO, BE_MP3_MODE_DUALCHANNEL,
                                   BE_MP3_MODE_MONO};
// The quality list ("Normal", "High", "Low", "Voice"), in QualityTable's order.
const QStringList kQualityNames = {QStringLiteral("normal"), QStringLiteral("high"), QStringLiteral("low"),
                                   QStringLiteral("voice")};

void Describe(QCommandLineParser& parser, const Options& options) {
  parser.setApplicationDescription(QStringLiteral("Velmo encodes audio files into MP3 files."));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.addOptions({options.encode, options.exit, options.jobs, options.outputDir, options.pattern,
                     options.skipExisting, options.overwrite, options.deleteSource, options.mirror, options.force,
                     options.dryRun, options.bitrate,
                     options.vbr,
                     options.minBitrate, options.maxBitrate, options.mode, options.preset, options.filesFrom,
                     options.report, options.quiet, options.noSplit, options.replayGain, options.help,
                     options.version});
  parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"),
                               QStringLiteral("Files to add to the job list; folders are searched for "
                                              "audio files, subfolders included."),
                               QStringLiteral("[FILE|FOLDER]..."));
}

// Whether the arguments parse, with nothing read yet: no --files-from list, no check of a value.
bool ParsedOptions(const QStringList& arguments, QCommandLineParser& parser, const Options& options) {
  Describe(parser, options);
  return parser.parse(arguments);
}

// The parser's help names the program as the application object has it: argv[0] as it was given.
// Before that object exists it shows a placeholder instead.
QString HelpText(const QCommandLineParser& parser, const QStringList& arguments) {
  QString text = parser.helpText();
  const QString placeholder = QStringLiteral("<executable_name>");
  if (text.contains(placeholder)) text.replace(placeholder, arguments.value(0, QStringLiteral("velmo")));
  return text;
}

CommandLineResult Ending(const QString& output, bool isError, int exitCode) {
  CommandLineResult result;
  result.output = output;
  result.outputIsError = isError;
  result.exitCode = exitCode;
  return result;
}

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

QString AbsolutePath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString BitrateList() {
  QStringList rates;
  for (const uint32_t kbps : BitrateTable) rates << QString::number(kbps);
  return rates.join(QStringLiteral(", "));
}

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
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n > 0)
      bytes.append(buffer, n);
    else if (errno != EINTR)
      return Failure(QString::fromLocal8Bit(std::strerror(errno)));
  }
}

// The paths of a list, one per line (CR, LF or CR LF end a line, as in VELMO_AUTOENCODE_FILES);
// empty lines name no file.
Result<QStringList> ReadPathList(const QString& name) {
  QByteArray bytes;
  if (name == QLatin1String("-")) {
    Result<QByteArray> input = ReadStandardInput();
    if (!input) return input.failure();
    bytes = std::move(*input);
  } else {
    QFile file(name);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) return Failure(file.errorString());
  }
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  return QFile::decodeName(bytes).split(lineEnd, Qt::SkipEmptyParts);
}

}  // namespace

void ApplyCommandLineEncoder(const CommandLineEncoder& encoder, EncoderSettings& settings) {
  if (encoder.cbrBitrate) {
    settings.bEnableVBR = RecordBool(false);
    settings.bWriteVBRHeader = RecordBool(false);
    settings.dwBitrate = *encoder.cbrBitrate;
  }
  if (encoder.vbrQuality) {
    settings.bEnableVBR = RecordBool(true);
    settings.bWriteVBRHeader = RecordBool(true);
    settings.nVBRQuality = *encoder.vbrQuality;
    settings.dwBitrate = encoder.minBitrate.value_or(0);
    settings.dwMaxBitrate = encoder.maxBitrate.value_or(0);
  }
  if (encoder.mode) settings.nMode = *encoder.mode;
  if (encoder.quality && *encoder.quality >= 0 && *encoder.quality < int(QualityTable.size()))
    settings.nPreset = QualityTable[size_t(*encoder.quality)];
}

CommandLineResult ParseCommandLine(const QStringList& arguments) {
  const QString program = ProgramName(arguments);
  QCommandLineParser parser;
  const Options options;
  Describe(parser, options);
  const auto usage = [&program](const QString& message) {
    return Ending(QStringLiteral("%1: %2\n").arg(program, message), true, 2);
  };
  if (!parser.parse(arguments)) return usage(parser.errorText());
  if (std::optional<CommandLineResult> answer = Answer(parser, options, arguments)) return *answer;

  CommandLine commandLine;
  commandLine.encode = parser.isSet(options.encode);
  commandLine.exitWhenDone = parser.isSet(options.exit);
  if (parser.isSet(options.jobs)) {
    bool isNumber = false;
    const int jobs = parser.value(options.jobs).toInt(&isNumber);
    if (!isNumber || jobs < 1)
      return usage(QStringLiteral("the number of jobs must be a whole number of 1 or more, not \"%1\"")
                       .arg(parser.value(options.jobs)));
    commandLine.jobs = jobs;
  }

  // Encoder settings, checked against the options dialog's own lists.
  CommandLineEncoder& encoder = commandLine.encoder;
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
    if (!isNumber || quality < 0 || quality > int(settings::VBRQuality.largest))
      return usage(QStringLiteral("--vbr must be a whole number from 0 to %1, not \"%2\"")
                       .arg(int(settings::VBRQuality.largest))
                       .arg(parser.value(options.vbr)));
    encoder.vbrQuality = quality;
  }
  if (encoder.cbrBitrate && encoder.vbrQuality)
    return usage(QStringLiteral("--bitrate (a constant bit rate) and --vbr (a variable one) exclude each other"));
  if ((encoder.minBitrate || encoder.maxBitrate) && !encoder.vbrQuality)
    return usage(QStringLiteral("--min-bitrate and --max-bitrate go with --vbr"));
  if (encoder.minBitrate && encoder.maxBitrate && *encoder.minBitrate > *encoder.maxBitrate)
    return usage(QStringLiteral("--min-bitrate (%1) is above --max-bitrate (%2)")
                     .arg(*encoder.minBitrate)
                     .arg(*encoder.maxBitrate));
  if (parser.isSet(options.mode)) {
    const qsizetype at = kModeNames.indexOf(parser.value(options.mode).toLower());
    if (at < 0)
      return usage(QStringLiteral("--mode must be one of %1, not \"%2\"")
                       .arg(kModeNames.join(QStringLiteral(", ")), parser.value(options.mode)));
    encoder.mode = kModeValues[at];
  }
  if (parser.isSet(options.preset)) {
    const qsizetype at = kQualityNames.indexOf(parser.value(options.preset).toLower());
    if (at < 0)
      return usage(QStringLiteral("--preset must be one of %1, not \"%2\"")
                       .arg(kQualityNames.join(QStringLiteral(", ")), parser.value(options.preset)));
    encoder.quality = int(at);
  }

  CommandLineRun& run = commandLine.run;
  if (parser.isSet(options.outputDir)) {
    if (parser.value(options.outputDir).isEmpty()) return usage(QStringLiteral("--output-dir names no folder"));
    run.outputDir = AbsolutePath(parser.value(options.outputDir));
  }
  if (parser.isSet(options.pattern)) run.namePattern = parser.value(options.pattern);
  if (parser.isSet(options.report)) {
    if (parser.value(options.report).isEmpty()) return usage(QStringLiteral("--report names no file"));
    run.reportPath = AbsolutePath(parser.value(options.report));
  }
  run.skipExisting = parser.isSet(options.skipExisting);
  run.overwrite = parser.isSet(options.overwrite);
  run.deleteSource = parser.isSet(options.deleteSource);
  run.dryRun = parser.isSet(options.dryRun);
  run.mirror = parser.isSet(options.mirror);
  run.force = parser.isSet(options.force);
  run.quiet = parser.isSet(options.quiet);
  run.noSplit = parser.isSet(options.noSplit);
  run.replayGain = parser.isSet(options.replayGain);

  QStringList named = parser.positionalArguments();
  for (const QString& list : parser.values(options.filesFrom)) {
    const Result<QStringList> listed = ReadPathList(list);
    if (!listed)
      return usage(QStringLiteral("cannot read the list %1: %2")
                       .arg(list == QLatin1String("-") ? QStringLiteral("on standard input") : list, listed.reason()));
    named << *listed;
  }
  const qsizetype positionals = parser.positionalArguments().size();  // the lists' paths follow
  for (qsizetype at = 0; at < named.size(); ++at) {
    const QString& path = named[at];
    if (path.isEmpty()) continue;
    CommandLineSource source;
    source.path = AbsolutePath(path);
    source.folder = QFileInfo(source.path).isDir();
    // A list's relative path keeps its folders below -o, a folder's own name included, so shards of
    // one library made by `find .` on several machines write one tree.
    const QString here = AbsolutePath(QDir::currentPath());
    if (at >= positionals && QFileInfo(path).isRelative() &&
        source.path.startsWith(here == QLatin1String("/") ? here : here + u'/'))
      source.root = here;
    commandLine.paths << source.path;
    commandLine.sources << source;
  }

  CommandLineResult result;
  result.commandLine = commandLine;
  return result;
}

std::optional<CommandLineResult> HelpOrVersion(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  if (!ParsedOptions(arguments, parser, options)) return std::nullopt;
  return Answer(parser, options, arguments);
}

bool AsksForWindow(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  return ParsedOptions(arguments, parser, options) && !parser.isSet(options.help) &&
         !parser.isSet(options.version) && !(parser.isSet(options.encode) && parser.isSet(options.exit)) &&
         !parser.isSet(options.dryRun);
}

bool AsksForRunAndExit(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  return ParsedOptions(arguments, parser, options) && !parser.isSet(options.help) &&
         !parser.isSet(options.version) && parser.isSet(options.encode) && parser.isSet(options.exit);
}

bool AsksForDryRun(const QStringList& arguments) {
  QCommandLineParser parser;
  const Options options;
  return ParsedOptions(arguments, parser, options) && !parser.isSet(options.help) &&
         !parser.isSet(options.version) && parser.isSet(options.dryRun);
}

void PrintCommandLineOutput(const CommandLineResult& result) {
  if (result.output.isEmpty()) return;
  std::FILE* stream = result.outputIsError ? stderr : stdout;
  std::fputs(result.output.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

void ChooseDisplayPlatform() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace velmo
