// The program with its window: the application, WMA support, the main window and the message loop.
#include "velmo/app/desktop/WindowMain.h"

#include "velmo/app/desktop/AppIcon.h"
#include "velmo/app/core/AutoEncode.h"
#include "velmo/app/core/CommandLine.h"
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/app/desktop/VelmoApplication.h"
#include "velmo/diagnostics/AutoAnswerPrompts.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/SettingsKey.h"
#include "velmo/diagnostics/gui/QtPrompts.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/wma/vindra.h"

#include <cstdio>
#include <memory>

int velmo_window_main(int argc, char** argv) {
  velmo::ChooseDisplayPlatform();
  velmo::VelmoApplication app(argc, argv);
  // Parsed after the application took Qt's own options (-platform, -style, ...) out of the list.
  const velmo::CommandLineResult parsed = velmo::ParseCommandLine(velmo::ArgumentsOf(argc, argv));
  if (!parsed.commandLine) {
    velmo::PrintCommandLineOutput(parsed);
    return parsed.exitCode;
  }
  // What the install step does, for a user of a package who never ran it.
  velmo::EnsureSettingsKey();
  velmo::SetApplicationTitle(QStringLiteral("Velmo"));
  QGuiApplication::setWindowIcon(velmo::AppIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));

  // Unattended (from the environment, or --encode with --exit): the start-up run with every prompt
  // answered, then the program closes itself and tells by its exit code whether every job
  // produced its MP3 to the end.
  velmo::CommandLine commandLine = *parsed.commandLine;
  // The environment's exit request with files named on the command line runs those files.
  if (velmo::UnattendedExitRequested() && !commandLine.paths.isEmpty())
    commandLine.encode = commandLine.exitWhenDone = true;
  const bool unattended =
      velmo::UnattendedBatchRequested() || (commandLine.encode && commandLine.exitWhenDone);
  std::unique_ptr<velmo::CommandLineRunOutput> runOutput;
  if (commandLine.encode) {
    velmo::Result<std::unique_ptr<velmo::CommandLineRunOutput>> opened = velmo::OpenRunOutputOrSayWhyNot(commandLine.run);
    if (!opened) return 2;
    runOutput = std::move(*opened);
  }
  if (velmo::UnattendedBatchWithoutFiles() && commandLine.paths.isEmpty()) {
    // Nothing to run, and nobody there to close the window.
    std::fputs("velmo: VELMO_AUTOENCODE_EXIT is 1 but VELMO_AUTOENCODE_FILES names no file\n", stderr);
    return 0;
  }
  velmo::AutoAnswerPrompts autoAnswer;
  // A report's line and the terminal's status line share standard error.
  if (runOutput) autoAnswer.SetLineWriter([output = runOutput.get()](const QString& line) { output->WriteLine(line); });
  velmo::QtPrompts dialogs;
  velmo::SetCurrentPrompts(unattended ? static_cast<velmo::Prompts*>(&autoAnswer) : &dialogs);

  velmo::BindVindra();
  int exitCode = unattended ? 1 : 0;
  {
    velmo::TVelmoMain window;
    window.UseCommandLine(commandLine);
    window.UseRunOutput(runOutput.get());
    if (unattended)
      QObject::connect(&window, &velmo::TVelmoMain::RunEnded, &app, [&exitCode](bool everyJobCompleted) {
        exitCode = everyJobCompleted ? 0 : 1;
        QCoreApplication::exit(exitCode);
      });
    window.show();
    // An unattended start whose run could not even start has nothing to wait for, and a "No"
    // answered during the start ends the program even though no loop ran to see its quit.
    if (!velmo::PromptingStopped() && (!unattended || window.RunGoingOn())) {
      const int loopResult = app.exec();
      if (!unattended) exitCode = loopResult;
    }
  }  // the window waits for a running encoder thread before it goes
  // A report that lost lines fails the run: a script reading it would miss jobs.
  if (unattended && exitCode == 0 && runOutput && runOutput->ReportFailed()) exitCode = 1;
  velmo::UnbindVindra();
  velmo::SetCurrentPrompts(nullptr);
  return exitCode;
}
