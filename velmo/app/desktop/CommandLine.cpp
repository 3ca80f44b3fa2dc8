/*
 * Turns the raw arguments into one of two results: a filled CommandLine to act on, or a finished
 * answer made of text, stream and exit code. ParseCommandLine itself prints nothing and does not
 * quit; PrintCommandLineOutput writes the answer afterwards. ChooseDisplayPlatform works on the
 * environment alone and shares no state with the parsing.
 */
#include "velmo/app/desktop/CommandLine.h"

#include "velmo/diagnostics/Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <cstdio>

namespace velmo {
namespace {

struct Options {
  QCommandLineOption encode{{QStringLiteral("e"), QStringLiteral("encode")},
                            QStringLiteral("Encode the job list once the window shows.")};
  QCommandLineOption exit{{QStringLiteral("x"), QStringLiteral("exit")},
                          QStringLiteral("Quit when that run ends; the exit code is 0 when every job "
                                         "produced its MP3 to the end, 1 otherwise.")};
  QCommandLineOption jobs{{QStringLiteral("j"), QStringLiteral("jobs")},
                          QStringLiteral("Encode N jobs at once."), QStringLiteral("N")};
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Show this help and quit.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Show the version and quit.")};
};

void Describe(QCommandLineParser& parser, const Options& options) {
  parser.setApplicationDescription(QStringLiteral("Velmo encodes audio files into MP3 files."));
  // Short options can be joined: "-exj4" reads as -e, -x and -j with the value 4.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.addOptions({options.encode, options.exit, options.jobs, options.help, options.version});
  parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"),
                               QStringLiteral("Files to add to the job list; folders are searched for "
                                              "audio files, subfolders included."),
                               QStringLiteral("[FILE|FOLDER]..."));
}

// The parser's help names the program by the application object, which does not exist yet.
QString HelpText(const QCommandLineParser& parser, const QString& program) {
  QString text = parser.helpText();
  const QString placeholder = QStringLiteral("<executable_name>");
  if (text.contains(placeholder)) text.replace(placeholder, program);
  return text;
}

// Leaves commandLine unset, which marks the result as an answer to print and not a run to start.
CommandLineResult Ending(const QString& output, bool isError, int exitCode) {
  CommandLineResult result;
  result.output = output;
  result.outputIsError = isError;
  result.exitCode = exitCode;
  return result;
}

}  // namespace

CommandLineResult ParseCommandLine(const QStringList& arguments) {
  const QString program = arguments.isEmpty() ? QStringLiteral("velmo") : QFileInfo(arguments.first()).fileName();
  QCommandLineParser parser;
  const Options options;
  Describe(parser, options);
  // parse() reports a failure by returning false, where process() would end the program itself.
  // Its errors come before help, so "--help --bogus" ends with 2, while "--help -j 0" still shows
  // the help because the job count is checked later.
  if (!parser.parse(arguments))
    return Ending(QStringLiteral("%1: %2\n").arg(program, parser.errorText()), true, 2);
  if (parser.isSet(options.help)) return Ending(HelpText(parser, program), false, 0);
  if (parser.isSet(options.version))
    return Ending(QStringLiteral("Velmo %1\n").arg(GetVersionText()), false, 0);

  CommandLine commandLine;
  commandLine.encode = parser.isSet(options.encode);
  commandLine.exitWhenDone = parser.isSet(options.exit);
  if (parser.isSet(options.jobs)) {
    bool isNumber = false;
    const int jobs = parser.value(options.jobs).toInt(&isNumber);
    // toInt clears isNumber for text such as "abc" or "2.5" and for values too large for an int;
    // "0" converts and is refused by the range test.
    if (!isNumber || jobs < 1)
      return Ending(QStringLiteral("%1: the number of jobs must be a whole number of 1 or more, not \"%2\"\n")
                        .arg(program, parser.value(options.jobs)),
                    true, 2);
    commandLine.jobs = jobs;
  }
  // Paths become absolute against the current folder, so a later change of folder cannot redirect
  // them: from /home/music, "../a.wav" gives /home/a.wav. Nothing here checks that they exist.
  // Empty arguments are left out, as QFileInfo defines no absolute path for them.
  for (const QString& path : parser.positionalArguments())
    if (!path.isEmpty()) commandLine.paths << QDir::cleanPath(QFileInfo(path).absoluteFilePath());

  CommandLineResult result;
  result.commandLine = commandLine;
  return result;
}

// A result with a CommandLine has no text, so nothing is printed for it.
void PrintCommandLineOutput(const CommandLineResult& result) {
  if (result.output.isEmpty()) return;
  std::FILE* stream = result.outputIsError ? stderr : stdout;
  std::fputs(result.output.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

// Call before the application object is created, since Qt picks its platform plugin then. A
// variable set to an empty string counts as unset, and a platform already named in QT_QPA_PLATFORM
// is kept.
void ChooseDisplayPlatform() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace velmo
