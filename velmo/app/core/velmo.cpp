// Program start. A command-line run with no display runs here, with Qt Core alone; everything else
// (the window, help, version, usage errors) is the window module's, loaded only then.
#include "velmo/app/core/CommandLine.h"
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/app/core/ToolkitMessages.h"
#include "velmo/app/core/WindowModule.h"
#include "velmo/app/core/WindowlessRun.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <optional>

namespace {

QStringList RawArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// --encode --exit with no display: the run object without any widget, under a QCoreApplication.
// Empty when the command line asks for something else; it is then decided before any --files-from
// list is read, so the window reads standard input's list itself.
std::optional<int> RunWithoutWindowIfAsked(int argc, char** argv) {
  const QStringList arguments = RawArguments(argc, argv);
  if (!velmo::NoDisplayForWindow(arguments) || !velmo::AsksForRunAndExit(arguments)) return std::nullopt;
  QCoreApplication app(argc, argv);
  const velmo::CommandLineResult parsed = velmo::ParseCommandLine(arguments);
  if (!parsed.commandLine) {
    velmo::PrintCommandLineOutput(parsed);
    return parsed.exitCode;
  }
  velmo::EnsureSettingsKey();
  velmo::Result<std::unique_ptr<velmo::CommandLineRunOutput>> output =
      velmo::OpenRunOutputOrSayWhyNot(parsed.commandLine->run);
  if (!output) return 2;
  return velmo::RunWithoutWindow(*parsed.commandLine, **output);
}

}  // namespace

int main(int argc, char** argv) {
  velmo::KeepToolkitNoiseOffStandardError();
  if (const std::optional<int> exitCode = RunWithoutWindowIfAsked(argc, argv)) return *exitCode;
  return velmo::RunWindowModule(argc, argv);
}
