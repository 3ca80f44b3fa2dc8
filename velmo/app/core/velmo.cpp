// Program start. Help, version and a command-line run with no display are answered here, with Qt
// Core alone; everything else (the window, usage errors) is the window module's, loaded only then.
#include "velmo/app/core/CommandLine.h"
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/app/core/ToolkitMessages.h"
#include "velmo/app/core/WindowModule.h"
#include "velmo/app/core/WindowlessRun.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// --encode --exit with no display: the run object without any widget, under a QCoreApplication.
// Decided before any --files-from list is read, so that the window reads standard input's list
// itself.
int RunWithoutWindow(int argc, char** argv, const QStringList& arguments) {
  QCoreApplication app(argc, argv);
  const velmo::CommandLineResult parsed = velmo::ParseCommandLine(arguments);
  if (!parsed.commandLine) {
    velmo::PrintCommandLineOutput(parsed);
    return parsed.exitCode;
  }
  velmo::EnsureSettingsKey();
  velmo::CommandLineRun outputRun = parsed.commandLine->run;
  if (outputRun.dryRun) outputRun.reportPath.clear();  // a dry run writes no report either
  velmo::Result<std::unique_ptr<velmo::CommandLineRunOutput>> output = velmo::OpenRunOutputOrSayWhyNot(outputRun);
  if (!output) return 2;
  return velmo::RunWithoutWindow(*parsed.commandLine, **output);
}

}  // namespace

int main(int argc, char** argv) {
  velmo::KeepToolkitNoiseOffStandardError();
  const QStringList arguments = velmo::ArgumentsOf(argc, argv);
  if (const std::optional<velmo::CommandLineResult> answer = velmo::HelpOrVersion(arguments)) {
    velmo::PrintCommandLineOutput(*answer);
    return answer->exitCode;
  }
  if (velmo::AsksForDryRun(arguments)) return RunWithoutWindow(argc, argv, arguments);
  if (velmo::NoDisplayForWindow(arguments)) {
    if (velmo::AsksForRunAndExit(arguments)) return RunWithoutWindow(argc, argv, arguments);
    // A window nobody can see would wait for good. A usage error is told first, as the window's
    // start tells it.
    if (velmo::AsksForWindow(arguments)) {
      const velmo::CommandLineResult parsed = velmo::ParseCommandLine(arguments);
      if (!parsed.commandLine) {
        velmo::PrintCommandLineOutput(parsed);
        return parsed.exitCode;
      }
      std::fputs("velmo: there is no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "--encode with --exit runs without one\n",
                 stderr);
      return 2;
    }
  }
  return velmo::RunWindowModule(argc, argv);
}
