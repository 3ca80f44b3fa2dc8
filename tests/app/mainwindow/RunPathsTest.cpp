// The three ways a run starts give it the same jobs and options for the same stored settings and
// command line: the window's Encode action, the start-up run from VELMO_AUTOENCODE_FILES, and the
// windowless run (its rows made as RunWithoutWindow makes them, started through the same front door).
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/app/core/CommandLineRows.h"
#include "velmo/app/core/RunStart.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/run/EncodeRun.h"

#include <QDir>
#include <QFile>
#include <cstring>

namespace velmo::test {
namespace {

struct Started {
  RunOptions options;
  QList<JobRecord> jobs;
};

class RunPaths : public WindowTest {
 protected:
  QStringList MakeSources() {
    return {MakeWav("a.wav", 44100, 2, 0.3), MakeWav("b.wav", 22050, 1, 0.2)};
  }
  static CommandLine Parse(QStringList arguments) {
    arguments.prepend("velmo");
    const CommandLineResult result = ParseCommandLine(arguments);
    EXPECT_TRUE(result.commandLine) << result.output.toStdString();
    return result.commandLine.value_or(CommandLine{});
  }
  static Started Taken(const TVelmoMain& window) {
    const EncodeRun& run = *WindowProbe(const_cast<TVelmoMain&>(window)).Run;
    return {run.Options(), run.Jobs()};
  }
  // A run's MP3s go, so that the next path meets the same folders.
  static void RemoveMp3s(const Started& started) {
    for (const JobRecord& job : started.jobs) QFile::remove(job.Destination);
  }

  Started ByEncodeAction(const QStringList& arguments) {
    const QStringList sources = MakeSources();
    auto window = std::make_unique<TVelmoMain>();
    window->UseCommandLine(Parse(arguments + sources));
    window->show();
    EXPECT_TRUE(EncodeAndWait(*window));
    return Taken(*window);
  }

  Started ByEnvironment(const QStringList& arguments) {
    qputenv("VELMO_AUTOENCODE_FILES", MakeSources().join('\n').toUtf8());
    auto window = std::make_unique<TVelmoMain>();
    window->UseCommandLine(Parse(arguments));
    window->show();
    qunsetenv("VELMO_AUTOENCODE_FILES");
    EXPECT_TRUE(WaitForRunEnd(*window));
    return Taken(*window);
  }

  Started Windowless(const QStringList& arguments) {
    const CommandLine commandLine = Parse(arguments + MakeSources());
    EncoderSettings settingsTemplate;
    std::memset(&settingsTemplate, 0, sizeof settingsTemplate);
    settingsTemplate = DefaultSettings;
    LoadStartupTemplate(settingsTemplate);
    JobListModel list(settingsTemplate);
    for (const CommandLineSource& source : commandLine.sources) {
      const int first = list.rowCount();
      AddSourceRow(list, source.path, false, "File not found: %1");
      ApplyCommandLineToRows(list, first, source, commandLine);
    }
    RunStart start = PrepareRunStart(list, commandLine, false);
    return {start.options, start.jobs};
  }
};

// sameRows: the path's rows took the same command-line row choices (-o, the encoder's) as the window's.
void ExpectSame(const Started& path, const Started& window, bool sameRows = true) {
  EXPECT_EQ(path.options.JobsAtOnce, window.options.JobsAtOnce);
  EXPECT_EQ(path.options.WmaSupported, window.options.WmaSupported);
  EXPECT_EQ(path.options.CopyTags, window.options.CopyTags);
  EXPECT_EQ(path.options.DeleteSource, window.options.DeleteSource);
  EXPECT_EQ(path.options.ReplayGain, window.options.ReplayGain);
  EXPECT_EQ(path.options.DestinationFolder, window.options.DestinationFolder);
  EXPECT_EQ(path.options.SkipUpToDate, window.options.SkipUpToDate);
  EXPECT_EQ(path.options.SplitLong, window.options.SplitLong);
  ASSERT_EQ(path.jobs.size(), window.jobs.size());
  for (qsizetype i = 0; i < path.jobs.size(); ++i) {
    const JobRecord& a = path.jobs[i];
    const JobRecord& b = window.jobs[i];
    EXPECT_EQ(a.Source, b.Source);
    EXPECT_EQ(a.SampleRate, b.SampleRate);
    if (!sameRows) continue;
    EXPECT_EQ(a.Destination, b.Destination);
    EXPECT_EQ(a.RootFolder, b.RootFolder);
    EncoderSettings settings = a.Settings;
    settings.dwSampleRate = b.Settings.dwSampleRate;  // the run start sets the rate it found
    EXPECT_EQ(std::memcmp(&settings, &b.Settings, sizeof settings), 0) << a.Source.toStdString();
  }
}

TEST_F(RunPaths, EveryWayARunStartsGivesTheSameJobsAndOptions) {
  const struct Case {
    const char* what;
    std::vector<std::pair<QString, QString>> stored;  // REG_DWORD values
    QStringList arguments;
  } cases[] = {
      {"nothing stored or given", {}, {}},
      {"stored choices", {{"Jobs", "2"}, {"CopyTags", "0"}, {"ReplayGain", "1"}, {"SplitLong", "0"}, {"SkipUpToDate", "1"}}, {}},
      {"this start's choices",
       {{"Jobs", "1"}, {"ReplayGain", "0"}},
       {"-j", "40", "--replaygain", "--no-split", "--skip-existing", "-o", "OUT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    for (const StoredSetting* setting : kStoredSettings) key->deleteValue(setting->name);
    for (const auto& [name, value] : c.stored) StoreValue(name, "REG_DWORD", value);
    QStringList arguments = c.arguments;
    arguments.replaceInStrings("OUT", FilePath("out"));
    QDir().mkpath(FilePath("out"));

    const Started window = ByEncodeAction(arguments);
    RemoveMp3s(window);
    const Started environment = ByEnvironment(arguments);
    RemoveMp3s(environment);
    {
      SCOPED_TRACE("the start-up run from the environment");
      // Its rows are not the command line's, so they take none of its row choices.
      ExpectSame(environment, window, !arguments.contains("-o"));
    }
    {
      SCOPED_TRACE("the windowless run");
      ExpectSame(Windowless(arguments), window);
    }
  }
}

}  // namespace
}  // namespace velmo::test
