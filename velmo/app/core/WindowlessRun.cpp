#include "velmo/app/core/WindowlessRun.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/app/core/AutoEncode.h"
#include "velmo/app/core/CommandLineRows.h"
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/app/core/FolderScan.h"
#include "velmo/app/core/RunLineLanguage.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/app/core/RunStart.h"
#include "velmo/diagnostics/AutoAnswerPrompts.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/run/CompanionFiles.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/run/EncodeRun.h"
#include "velmo/run/MirrorClean.h"
#include "velmo/run/MirrorMove.h"
#include "velmo/run/RunPlan.h"
#include "velmo/wma/vindra.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmo {
namespace {

// The run shown on standard error and in the --report file only.
class OutputDisplay final : public RunDisplay {
 public:
  OutputDisplay(CommandLineRunOutput& output, const RunLineTexts& texts) : output_(output), texts_(texts) {}
  void Watch(const EncodeRun& run) { run_ = &run; }
  void ShowRunStart(bool) override { output_.RunStarted(run_->Jobs(), texts_); }
  void ShowProgress(const RunProgress& progress) override {
    const int job = progress.RowIndex;
    if (job >= 0 && job < run_->Jobs().size()) output_.JobChanged(progress.Worker, job, run_->Jobs()[job]);
  }
  void ShowRunEnd() override { output_.RunEnded(run_->Jobs(), run_->StopRequested()); }

 private:
  CommandLineRunOutput& output_;
  const RunLineTexts& texts_;
  const EncodeRun* run_ = nullptr;
};

// After the run: the MP3s whose source is gone go, each told in the report. False, with the reason
// on standard error, when a safeguard let nothing go or a removal failed.
bool CleanMirrorTellingIt(const RunOptions& options, CommandLineRunOutput& output) {
  const Result<> cleaned =
      CleanMirror(options, [&output](const GoneSourceMp3& mp3) { output.TellRemoved(mp3.source, mp3.mp3); });
  if (!cleaned) output.WriteLine(QStringLiteral("velmo: ") + cleaned.reason());
  return bool(cleaned);
}

// A dry run: each job's planned step on standard output, then the summary the run would end
// with. Reads the sources' folders and the tree, writes nothing.
// What the run left out before it started: files of no audio, and MP3 files its scans passed over.
struct LeftOut {
  int notAudio = 0;
  int mp3 = 0;
};

int TellRunPlan(RunStart start, LeftOut leftOut, const CommandLineRun& run, const RunLineTexts& texts,
                CommandLineRunOutput& output) {
  RunTally tally;
  tally.failed = start.dropped;
  tally.notAudio = leftOut.notAudio;
  tally.mp3LeftOut = leftOut.mp3;
  // What --lossy does with a source follows its codec, which a run reads as it prepares each job
  // (a track is its image's part, taken as a lossless source there too).
  if (start.options.Lossy != LossySources::Encode)
    for (JobRecord& job : start.jobs)
      if (!job.Track && IsRegularFile(job.Source)) job.Coding = CodingOfSourceFile(job.Source, start.options.WmaSupported);
  const QList<PlannedStep> steps = PlanJobs(start.jobs, start.options);
  const QHash<int, GoneSourceMp3> moves = FindMovedSources(start.jobs, steps, start.options);
  QString lines;
  for (qsizetype position = 0; position < start.jobs.size(); ++position) {
    const JobRecord& job = start.jobs[position];
    if (const Result<> regular = IsRegularFile(job.Source); !regular) {
      lines += QString(texts.planFailed).arg(job.Source, regular.reason()) + u'\n';
      ++tally.failed;
      continue;
    }
    if (const auto move = moves.constFind(int(position)); move != moves.cend()) {
      lines += QString(texts.planMove).arg(move->mp3, job.Destination) + u'\n';
      ++tally.skipped;
      continue;
    }
    // An MP3 source that --lossy copy takes is copied, not encoded, as the run counts it.
    if (steps[position] == PlannedStep::Encode && start.options.Lossy == LossySources::Copy &&
        job.Coding == SourceCoding::Mp3File) {
      lines += QString(texts.planCopy).arg(job.Source, job.Destination) + u'\n';
      ++tally.copied;
      continue;
    }
    lines += PlanLineText(texts, job, steps[position]) + u'\n';
    ++(steps[position] == PlannedStep::Encode ? tally.encoded : tally.skipped);
  }
  if (start.options.MirrorClean) {
    QSet<QString> moving;
    for (const GoneSourceMp3& from : moves) moving.insert(from.mp3);
    const Result<QList<GoneSourceMp3>> gone =
        Mp3sOfGoneSources(start.options.DestinationFolder, start.options.MirrorRoots, start.options.Force, moving);
    if (!gone) output.WriteLine(QStringLiteral("velmo: ") + gone.reason());
    for (const GoneSourceMp3& mp3 : gone ? *gone : QList<GoneSourceMp3>())
      lines += QString(texts.planRemove).arg(mp3.mp3, mp3.source) + u'\n';
  }
  const QByteArray bytes = ShownLines(lines).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  if (!run.quiet) output.WriteLine(QString(texts.dryRun).arg(SummaryLineText(texts, tally, 0)));
  return 0;
}

bool PlatformChosen(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--")) break;
    if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
        argument.startsWith(QLatin1String("-platform=")) || argument.startsWith(QLatin1String("--platform=")))
      return true;
  }
  return false;
}

// SIGINT and SIGTERM stop the run as the window's Stop does: the handler only tells the main loop
// through a pipe. A second SIGINT ends the program at once.
int stopPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopSignal = 0;

void StopSignalHandler(int signal) {
  if (stopSignal != 0 && signal == SIGINT) ::_exit(128 + SIGINT);
  stopSignal = signal;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

class StopOnSignals {
 public:
  explicit StopOnSignals(EncodeRun& run) {
    stopSignal = 0;
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [&run] {
      char bytes[16];
      while (::read(stopPipe[0], bytes, sizeof bytes) > 0) {}
      run.Stop();
    });
    struct sigaction action {};
    action.sa_handler = StopSignalHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~StopOnSignals() {
    if (!notifier_) return;
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    notifier_.reset();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
  }
  // 130 after SIGINT, 143 after SIGTERM, as a shell reports a program those ended.
  std::optional<int> exitCode() const { return stopSignal != 0 ? std::optional<int>(128 + stopSignal) : std::nullopt; }

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// How many of the files left out as no audio are not companions of the run's jobs either: a
// companion goes where the MP3s go, copied (and counted so) or already there.
int NotAudioOfRun(const QStringList& notAudio, const RunStart& start, bool wmaSupported) {
  QSet<QString> companions;
  for (const QString& path : CompanionFilesOf(start.jobs, start.options.CopyFiles, wmaSupported))
    companions.insert(QDir::cleanPath(path));
  return int(std::count_if(notAudio.cbegin(), notAudio.cend(),
                           [&](const QString& path) { return !companions.contains(QDir::cleanPath(path)); }));
}

// Before the run: the folders the companions go to are made as a job would make them.
void CopyCompanionsOfRun(const QList<JobRecord>& jobs, const RunOptions& options, CommandLineRunOutput& output) {
  const CompanionCopies copies = CopyCompanionFiles(jobs, options.CopyFiles, options.DestinationFolder, options.WmaSupported);
  for (const QString& failure : copies.failures) output.WriteLine(failure);
  for (const CompanionCopy& copy : copies.copied) output.TellCompanionCopied(copy.source, copy.destination);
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
  QStringList passedOver;
  // With --output-dir no MP3 goes beside its source, so the scans take MP3 sources too (for
  // --lossy copy among others); the MP3s inside the destination itself stay left out.
  const bool takesMp3 = !commandLine.run.outputDir.isEmpty();
  const QString destinationBelow = QDir::cleanPath(commandLine.run.outputDir) + u'/';
  QStringList patterns = ScanPatterns(true);
  if (takesMp3) patterns << Mp3ScanPattern();
  for (const CommandLineSource& source : commandLine.sources) {
    FoundFiles found;
    if (source.folder)
      ScanFolder(source.path, patterns, found, true, {}, commandLine.followLinks ? FolderLinks::Follow : FolderLinks::Skip);
    QStringList paths = found.paths();
    passedOver << found.passedOver();
    paths.removeIf([&](const QString& path) {
      const bool madeHere = IsMp3Name(QFileInfo(path).fileName()) && QDir::cleanPath(path).startsWith(destinationBelow);
      if (madeHere) passedOver << path;
      return madeHere;
    });
    scanned << paths;
  }
  bool meetsWma = false;
  for (qsizetype i = 0; i < commandLine.sources.size() && !meetsWma; ++i)
    meetsWma = MayNeedWmaReader(commandLine.sources[i].path) ||
               std::any_of(scanned[i].cbegin(), scanned[i].cend(), MayNeedWmaReader);
  if (meetsWma) BindVindra();
  const bool wmaSupported = meetsWma && WmaAvailable();
  // Without WMA support a scan lists only what its patterns then take, as the window's scan does.
  if (!wmaSupported)
    for (QStringList& paths : scanned)
      paths.removeIf([takesMp3](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        return !ScanTakes(name, false) && !(takesMp3 && IsMp3Name(name));
      });

  EncoderSettings settingsTemplate;
  std::memset(&settingsTemplate, 0, sizeof settingsTemplate);
  settingsTemplate = DefaultSettings;
  LoadStartupTemplate(settingsTemplate);  // a windowless run only takes the encoder choices

  int exitCode = 1;
  {
    JobListModel list(settingsTemplate);
    const LameDefaults lameDefaults = LameDefaultsToApply(commandLine.encoder);
    const QString missing = QStringLiteral("File not found: %1");
    // What the scans passed over is counted with the files named that are no audio.
    QStringList notAudio = NotAudioFiles(passedOver, wmaSupported);
    for (qsizetype i = 0; i < commandLine.sources.size(); ++i) {
      const CommandLineSource& source = commandLine.sources[i];
      const int first = list.rowCount();
      if (source.folder) {
        AddScannedRows(list, source.path, scanned[i], wmaSupported, missing);
      } else if (IsNotAudio(source.path, wmaSupported)) {
        // A picture or a text named with the sources (`find -type f`) is no failure: it is left
        // out, and the summary counts it.
        notAudio << source.path;
        continue;
      } else {
        AddSourceRow(list, source.path, wmaSupported, missing);
      }
      ApplyCommandLineToRows(list, first, source, commandLine);
      ApplyLameDefaults(lameDefaults, list, first);
    }

    RunStart start = PrepareRunStart(list, commandLine, wmaSupported);
    const int notAudioCount = NotAudioOfRun(notAudio, start, wmaSupported);
    const int mp3LeftOut = int(Mp3Files(passedOver).size());
    // The lines in the user's language, as the window would write them.
    const RunLineTexts texts = RunLineTextsOfUserLanguage();
    if (commandLine.run.dryRun) {
      exitCode = TellRunPlan(std::move(start), {notAudioCount, mp3LeftOut}, commandLine.run, texts, output);
      if (meetsWma) UnbindVindra();
      SetCurrentPrompts(nullptr);
      return exitCode;
    }

    output.CountNotAudio(notAudioCount);
    output.CountMp3LeftOut(mp3LeftOut);
    OutputDisplay display(output, texts);
    EncodeRun run(display);
    display.Watch(run);
    QObject::connect(&run, &EncodeRun::Ended, [&exitCode](bool everyJobCompleted) {
      exitCode = everyJobCompleted ? 0 : 1;
      QCoreApplication::exit(exitCode);
    });
    StopOnSignals stopOnSignals(run);
    CopyCompanionsOfRun(start.jobs, start.options, output);
    run.Start(std::move(start.jobs), start.options, start.dropped);
    if (run.GoingOn() && !PromptingStopped()) QCoreApplication::exec();
    run.StopAndWait();
    // A report that lost lines fails the run: a script reading it would miss jobs.
    if (exitCode == 0 && output.ReportFailed()) exitCode = 1;
    if (const std::optional<int> signalled = stopOnSignals.exitCode()) exitCode = *signalled;
    else if (start.options.MirrorClean && !CleanMirrorTellingIt(start.options, output)) exitCode = 1;
  }
  if (meetsWma) UnbindVindra();
  SetCurrentPrompts(nullptr);
  return exitCode;
}

}  // namespace velmo
