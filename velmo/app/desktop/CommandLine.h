#pragma once
// The program's command line: velmo [options] [FILE|FOLDER]...
// Parsed before the application object exists, so that --help and --version work without a
// display and the window-system platform can still be chosen.

#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct CommandLine {
  // Absolute paths in the order given: files are added as the open dialog adds them, folders
  // are scanned as the directory panel scans them.
  QStringList paths;
  bool encode = false;        // -e, --encode: start a run once the window shows
  bool exitWhenDone = false;  // -x, --exit: end the program when that run ends
  std::optional<int> jobs;    // -j, --jobs N: jobs at once for this start
};

struct CommandLineResult {
  // Set when the program is to go on; otherwise it ends at once with exitCode after printing
  // output (help and version to standard output, a usage error to standard error).
  std::optional<CommandLine> commandLine;
  QString output;
  bool outputIsError = false;
  int exitCode = 0;
};

// arguments: the program's argv, the program name first.
CommandLineResult ParseCommandLine(const QStringList& arguments);

// Prints the result's output where it belongs.
void PrintCommandLineOutput(const CommandLineResult& result);

// With no display (neither DISPLAY nor WAYLAND_DISPLAY) and no QT_QPA_PLATFORM, Qt's offscreen
// platform, so the program also runs on a server. Call before the application object is created.
void ChooseDisplayPlatform();

}  // namespace velmo
