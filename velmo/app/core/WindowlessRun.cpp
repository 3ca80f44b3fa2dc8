#include "velmo/app/core/WindowlessRun.h"

#include "velmo/app/core/AutoEncode.h"
#include "velmo/app/core/CommandLineRows.h"
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/app/core/FolderScan.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/app/core/RunRows.h"
#include "velmo/diagnostics/AutoAnswerPrompts.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/Probe.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/options/store/SettingsTable.h"
#include "velmo/run/EncodeRun.h"
#include "velmo/wma/vindra.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace velmo {
namespace {

// The stored layout belongs to the window; a windowless run only takes the encoder choices.
class NoLayout final : public LayoutSink {
 public:
  void setColumnWidth(int, int) override {}
  void setWindowWidth(int) override {}
  void setWindowHeight(int) override {}
  void setDirectory(const QString&) override {}
  void expandSelectedDirectory() override {}
  void setDirPanelWidth(int) override {}
};

// The run shown on standard error and in the --report file only.
class OutputDisplay final : public RunDisplay {
 public:
  explicit OutputDisplay(CommandLineRunOutput& output) : output_(output) {}
  void Watch(const EncodeRun& run) { run_ = &run; }
  void ShowRunStart(bool) override { output_.RunStarted(run_->Jobs(), RunLineTexts{}); }
  void ShowProgress(const TMP3EncodeThread& thread) override {
    const int job = thread.RowIndex;
    if (job >= 0 && job < run_->Jobs().size()) output_.JobChanged(&thread, job, run_->Jobs()[job]);
  }
  void ShowRunEnd() override { output_.RunEnded(run_->Jobs(), run_->StopRequested()); }

 private:
  CommandLineRunOutput& output_;
  const EncodeRun* run_ = nullptr;
};

bool PlatformChosen(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--")) break;
    if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
        argument.startsWith(QLatin1String("-platform=")) || argument.startsWith(QLatin1String("--platform=")))
      return true;
  }
  return false;
}

}  // namespace

bool NoDisplayForWindow(const QStringList& arguments) {
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
         qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !PlatformChosen(arguments) &&
         !UnattendedExitRequested() && AutoEncodeFiles().isEmpty();
}

int RunWithoutWindow(const CommandLine& commandLine, CommandLineRunOutput& output) {
  // Every report is one line on standard error, and the status line steps aside for it.
  AutoAnswerPrompts prompts;
  prompts.SetLineWriter([&output](const QString& line) { output.WriteLine(line); });
  SetCurrentPrompts(&prompts);
  // The folders are scanned for every format first: binding the WMA reader loads FFmpeg, the
  // larger part of a start, so only a run that meets a WMA source binds it.
  QList<QStringList> scanned;
  for (const CommandLineSource& source : commandLine.sources) {
    FoundFiles found;
    if (source.folder) ScanFolder(source.path, ScanPatterns(true), found, true);
    scanned << found.paths();
  }
  bool meetsWma = false;
  for (qsizetype i = 0; i < commandLine.sources.size() && !meetsWma; ++i)
    meetsWma = IsWmaPath(commandLine.sources[i].path) ||
               std::any_of(scanned[i].cbegin(), scanned[i].cend(), [](const QString& path) { return IsWmaPath(path); });
  if (meetsWma) BindVindra();
  const bool wmaSupported = meetsWma && WmaAvailable();
  // Without WMA support a scan lists no ".wma" entry, as the window's scan does.
  if (!wmaSupported)
    for (QStringList& paths : scanned) paths.removeIf([](const QString& path) { return IsWmaPath(path); });

  EncoderSettings settingsTemplate;
  std::memset(&settingsTemplate, 0, sizeof settingsTemplate);
  settingsTemplate = DefaultSettings;
  NoLayout layout;
  LoadStartupSettings(settingsTemplate, layout);

  int exitCode = 1;
  {
    JobListModel list(settingsTemplate);
    const LameDefaults lameDefaults = LameDefaultsToApply(commandLine.encoder);
    const QString missing = QStringLiteral("File not found: %1");
    for (qsizetype i = 0; i < commandLine.sources.size(); ++i) {
      const CommandLineSource& source = commandLine.sources[i];
      const int first = list.rowCount();
      if (source.folder)
        AddScannedRows(list, source.path, scanned[i], wmaSupported, missing);
      else
        AddSourceRow(list, source.path, wmaSupported, missing);
      ApplyCommandLineToRows(list, first, source, commandLine);
      ApplyLameDefaults(lameDefaults, list, first);
    }

    RunStartRows start = PrepareRunRows(list);
    RunOptions options;
    options.JobsAtOnce = std::min(commandLine.jobs.value_or(int(ReadJobsAtOnce().value_or(0))), kMaxJobsAtOnce);
    options.WmaSupported = wmaSupported;
    options.CopyTags = ReadCopyTags();
    options.ReplayGain = commandLine.run.replayGain || ReadFlagSetting(settings::ReplayGain);
    options.DeleteSource = commandLine.run.deleteSource;
    options.SkipUpToDate = commandLine.run.skipExisting || ReadFlagSetting(settings::SkipUpToDate);
    options.DestinationFolder = commandLine.run.outputDir;
    options.SplitLong = !commandLine.run.noSplit && ReadFlagSetting(settings::SplitLong);

    OutputDisplay display(output);
    EncodeRun run(display);
    display.Watch(run);
    QObject::connect(&run, &EncodeRun::Ended, [&exitCode](bool everyJobCompleted) {
      exitCode = everyJobCompleted ? 0 : 1;
      QCoreApplication::exit(exitCode);
    });
    run.Start(std::move(start.jobs), options, start.dropped);
    if (run.GoingOn() && !PromptingStopped()) QCoreApplication::exec();
    run.StopAndWait();
  }
  if (meetsWma) UnbindVindra();
  SetCurrentPrompts(nullptr);
  return exitCode;
}

}  // namespace velmo
