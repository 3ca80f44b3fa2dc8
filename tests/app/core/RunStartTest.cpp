// The run's front door without a window: what each run option is made of (the window's choice,
// else the command line's, else the stored value), and the rows that become jobs.
#include "tests/support/TestSupport.h"
#include "platform/registry/Registry.h"
#include "velmo/app/core/RunStart.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <variant>

namespace velmo::test {
namespace {

// Passes stored settings, parsed arguments and optional window choices through PrepareRunStart and
// checks the options and jobs that come back. Most tests write values with Store, build a
// CommandLine with Parse and then call Start, in that order, because the stored values are read
// during the start. What is stored outlasts a Start, so the tests that loop over cases delete the
// values first. A stored value is either a number or a string, which lets a case store data of the
// wrong type.
struct Stored {
  const char* name;
  std::variant<quint32, QString> data;
};

// The options a test expects; what RunOptions holds apart from the WMA reader.
struct Expected {
  // The cases fill this structure by position, so a field moved here silently changes what the
  // rows of flags further down mean.
  int jobsAtOnce;
  bool copyTags, replayGain, deleteSource, skipUpToDate, splitLong;
  QString destination;
};

void ExpectOptions(const RunOptions& options, const Expected& expected) {
  EXPECT_EQ(options.JobsAtOnce, expected.jobsAtOnce);
  EXPECT_EQ(options.CopyTags, expected.copyTags);
  EXPECT_EQ(options.ReplayGain, expected.replayGain);
  EXPECT_EQ(options.DeleteSource, expected.deleteSource);
  EXPECT_EQ(options.SkipUpToDate, expected.skipUpToDate);
  EXPECT_EQ(options.SplitLong, expected.splitLong);
  EXPECT_EQ(options.DestinationFolder.toStdString(), expected.destination.toStdString());
}

class RunStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files_.isValid());
    registry_.createSettingsKey(files_.path());
    WriteWav(Path("a.wav"), 44100, 2, 0.2);
    WriteWav(Path("b.wav"), 22050, 1, 0.2);
  }
  QString Path(const QString& name) const { return files_.filePath(name); }

  void Store(const std::vector<Stored>& values) {
    auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    for (const Stored& value : values) {
      if (const auto* number = std::get_if<quint32>(&value.data))
        key->writeInteger(value.name, *number);
      else
        key->writeString(value.name, std::get<QString>(value.data));
    }
  }

  static CommandLine Parse(QStringList arguments) {
    arguments.prepend("velmo");
    const CommandLineResult result = ParseCommandLine(arguments);
    // EXPECT, because gtest's ASSERT macros need a function that returns void. A failed parse
    // prints the parser's output and the test goes on with a default CommandLine.
    EXPECT_TRUE(result.commandLine) << result.output.toStdString();
    return result.commandLine.value_or(CommandLine{});
  }

  // Each call builds a new list, so rows do not pile up over the cases. The default window makes
  // no choice, which leaves the options to the command line and the store.
  RunStart Start(const CommandLine& commandLine, const WindowRunChoices& window = {}) {
    JobListModel list(DefaultSettings);
    for (const char* name : {"a.wav", "b.wav"}) AddSourceRow(list, Path(name), false, "File not found: %1");
    return PrepareRunStart(list, commandLine, false, window);
  }

  ScopedRegistry registry_;
  QTemporaryDir files_;
};

TEST_F(RunStartTest, EachOptionIsTheWindowsChoiceElseTheCommandLinesElseTheStoredOne) {
  const QString out = Path("out");
  // The window has no entry for SkipUpToDate, so that option falls through to the stored 1 in the
  // case that gives both window and arguments. The others show the window winning there: 5 jobs
  // over -j 2 and the stored 3, splitting over --no-split. The destination is the exception: -o
  // beats /dialog.
  WindowRunChoices window;
  window.jobsAtOnce = 5;
  window.flags = {{&settings::ReplayGain, false}, {&settings::SplitLong, true}, {&settings::CopyTags, false}};
  window.deleteSource = false;
  window.destinationFolder = "/dialog";
  const WindowRunChoices noWindow;
  // The number of jobs is capped wherever it comes from: a stored 40 and -j 40 both end as
  // kMaxJobsAtOnce. A stored SkipUpToDate of 7 counts as on. Jobs stored as a string is not
  // converted to 4 but reads as 0, like a missing value.
  const struct Case {
    const char* what;
    std::vector<Stored> stored;
    QStringList arguments;
    const WindowRunChoices& window;
    Expected expected;
  } cases[] = {
      {"nothing stored or given", {}, {}, noWindow, {0, true, false, false, false, true, ""}},
      {"stored",
       {{"Jobs", 40u}, {"CopyTags", 0u}, {"ReplayGain", 1u}, {"SkipUpToDate", 7u}, {"SplitLong", 0u}},
       {},
       noWindow,
       {kMaxJobsAtOnce, false, true, false, true, false, ""}},
      {"a stored value of another type",
       {{"Jobs", QString("4")}, {"SplitLong", 0u}},
       {},
       noWindow,
       {0, true, false, false, false, false, ""}},
      {"the command line over the stored",
       {{"Jobs", 3u}, {"ReplayGain", 0u}, {"SplitLong", 1u}, {"SkipUpToDate", 0u}},
       {"-j", "40", "--replaygain", "--no-split", "--skip-existing", "--delete-source", "-o", out},
       noWindow,
       {kMaxJobsAtOnce, true, true, true, true, false, out}},
      {"the window over the command line",
       {{"Jobs", 3u}, {"CopyTags", 1u}, {"SkipUpToDate", 1u}},
       {"-j", "2", "--replaygain", "--no-split", "--delete-source"},
       window,
       {5, false, false, false, true, true, "/dialog"}},
      {"-o over the options dialog's destination", {}, {"-o", out}, window, {5, false, false, false, false, true, out}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    // The last case stores nothing and expects skipping to be off; without this loop the
    // SkipUpToDate 1 of the case before it would still be there and turn it on.
    for (const StoredSetting* setting : kStoredSettings) key->deleteValue(setting->name);
    Store(c.stored);
    ExpectOptions(Start(Parse(c.arguments), c.window).options, c.expected);
  }
}

// What a run does with lossy sources: --lossy for this start, else the stored choice, which reads
// as "encode" when it is missing or beyond the dialog's list.
TEST_F(RunStartTest, LossySourcesAreTheCommandLinesChoiceElseTheStoredOne) {
  // The last case names the default over a stored copy, so a choice that was given has to stay
  // distinct from none at all; its capitals show that letter case does not matter.
  const struct Case {
    const char* what;
    std::vector<Stored> stored;
    QStringList arguments;
    LossySources lossy;
  } cases[] = {
      {"nothing stored or given", {}, {}, LossySources::Encode},
      {"stored copy", {{"LossySources", 1u}}, {}, LossySources::Copy},
      {"stored leave out", {{"LossySources", 2u}}, {}, LossySources::Skip},
      {"a stored value beyond the list", {{"LossySources", 7u}}, {}, LossySources::Encode},
      {"the command line over the stored", {{"LossySources", 1u}}, {"--lossy", "skip"}, LossySources::Skip},
      {"encode given over a stored copy", {{"LossySources", 1u}}, {"--lossy", "ENCODE"}, LossySources::Encode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    key->deleteValue(settings::LossySources.name);
    Store(c.stored);
    EXPECT_EQ(Start(Parse(c.arguments)).options.Lossy, c.lossy);
  }
}

// The mirror's clean-up: --mirror or the stored MirrorClean (missing: off), only for a run with a
// destination; its roots are the folders the sources came from, a folder named but empty included.
TEST_F(RunStartTest, MirrorCleanIsTheCommandLinesElseTheStoredOneAndOnlyWithADestination) {
  const QString out = Path("out");
  const struct {
    const char* what;
    std::vector<Stored> stored;
    QStringList arguments;
    bool mirrorClean, force;
  } cases[] = {
      {"nothing stored", {}, {"-o", out}, false, false},
      {"stored on", {{"MirrorClean", 1u}}, {"-o", out}, true, false},
      {"stored on, no destination", {{"MirrorClean", 1u}}, {}, false, false},
      {"stored off, --mirror --force", {{"MirrorClean", 0u}}, {"--mirror", "--force", "-o", out}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    key->deleteValue("MirrorClean");
    Store(c.stored);
    const RunOptions options = Start(Parse(c.arguments)).options;
    EXPECT_EQ(options.MirrorClean, c.mirrorClean);
    EXPECT_EQ(options.Force, c.force);
  }
  ASSERT_TRUE(QDir(files_.path()).mkpath("empty"));
  // The list that Start builds holds only a.wav and b.wav, so this root can come only from the
  // folder named on the command line. Naming a.wav, a file, adds no root.
  EXPECT_EQ(Start(Parse({"--mirror", "-o", out, Path("empty"), Path("a.wav")})).options.MirrorRoots,
            QStringList{Path("empty")});
}

// A window that shows a flag does not read it: a value the store cannot read stops no run.
TEST_F(RunStartTest, AFlagTheWindowShowsIsNotReadFromTheStore) {
  Store({{"ReplayGain", QString("yes")}});
  WindowRunChoices window;
  window.flags = {{&settings::ReplayGain, true}};
  EXPECT_TRUE(Start(CommandLine{}, window).options.ReplayGain);
  EXPECT_TRUE(Start(Parse({"--replaygain"})).options.ReplayGain);
  // With neither window nor command line to decide, the flag is read and the string makes it
  // throw, which proves that the two calls above did not read it. Jobs differs: a string there
  // counts as 0.
  EXPECT_THROW(Start(CommandLine{}), registry::RegistryError);
}

TEST_F(RunStartTest, EveryRowWhoseSourceIsThereBecomesAJobInRowOrder) {
  JobListModel list(DefaultSettings);
  for (const char* name : {"a.wav", "gone.wav", "b.wav"}) {
    WriteWav(Path(name), 44100, 1, 0.1);
    AddSourceRow(list, Path(name), false, "File not found: %1");
  }
  // Removed only after its row was added, so the loss first shows in PrepareRunStart: three rows
  // give two jobs, dropped is 1, and rows shrinks along with jobs.
  ASSERT_TRUE(QFile::remove(Path("gone.wav")));
  const RunStart start = PrepareRunStart(list, CommandLine{}, true);
  EXPECT_EQ(start.dropped, 1);
  ASSERT_EQ(start.jobs.size(), 2);
  EXPECT_EQ(start.jobs[0].Source, Path("a.wav"));
  EXPECT_EQ(start.jobs[1].Source, Path("b.wav"));
  EXPECT_EQ(start.rows.size(), 2);
  EXPECT_TRUE(start.options.WmaSupported);
}

}  // namespace
}  // namespace velmo::test
