// The units without a window: the command line, a row's settings in short, a run's counts.
#include "velmo/app/desktop/CommandLine.h"
#include "velmo/app/mainwindow/RowSettingsText.h"
#include "velmo/run/RunSummary.h"

#include <QDir>
#include <gtest/gtest.h>
#include <optional>

namespace velmo {
namespace {

TEST(CommandLineParse, OptionsAndPathsAreReadOrEndTheProgram) {
  struct Case {
    const char* name;
    QStringList arguments;  // after the program name
    bool goesOn;
    int exitCode;
    const char* outputHas;  // a part of what is printed
    bool encode = false, exitWhenDone = false;
    std::optional<int> jobs = std::nullopt;
    QStringList paths = {};
  };
  const QString here = QDir::currentPath();
  const Case cases[] = {
      {"nothing", {}, true, 0, ""},
      {"long options", {"--encode", "--exit", "--jobs", "3", "/music"}, true, 0, "", true, true, 3, {"/music"}},
      {"short options", {"-e", "-x", "-j", "2", "a.wav", "/b/../c/"}, true, 0, "", true, true, 2,
       {here + "/a.wav", "/c"}},
      {"compacted short options", {"-ex", "x.flac"}, true, 0, "", true, true, std::nullopt, {here + "/x.flac"}},
      {"jobs given with =", {"--jobs=4"}, true, 0, "", false, false, 4},
      {"help", {"--help"}, false, 0, "[FILE|FOLDER]..."},
      {"short help", {"-h", "a.wav"}, false, 0, "--encode"},
      {"version", {"--version"}, false, 0, "Velmo "},
      {"short version", {"-v"}, false, 0, "beta\n"},
      {"jobs not a number", {"-j", "many"}, false, 2, "\"many\""},
      {"no jobs at all", {"--jobs", "0"}, false, 2, "\"0\""},
      {"jobs missing their number", {"--jobs"}, false, 2, "velmo: "},
      {"unknown option", {"--loud"}, false, 2, "loud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLineResult result = ParseCommandLine(QStringList{"/usr/bin/velmo"} + c.arguments);
    ASSERT_EQ(result.commandLine.has_value(), c.goesOn);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.outputHas))) << result.output.toStdString();
    EXPECT_EQ(result.outputIsError, c.exitCode != 0);
    if (!c.goesOn) continue;
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(result.commandLine->encode, c.encode);
    EXPECT_EQ(result.commandLine->exitWhenDone, c.exitWhenDone);
    EXPECT_EQ(result.commandLine->jobs, c.jobs);
    EXPECT_EQ(result.commandLine->paths, c.paths);
  }
}

TEST(CommandLinePlatform, OffscreenOnlyWithoutAnyDisplayOrChosenPlatform) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    const char* chosen;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "offscreen"}, {"", "", nullptr, "offscreen"}, {":0", nullptr, nullptr, nullptr},
      {nullptr, "wayland-0", nullptr, nullptr},  {nullptr, nullptr, "xcb", "xcb"},
  };
  for (const Case& c : cases) {
    const auto set = [](const char* name, const char* value) {
      if (value) qputenv(name, value); else qunsetenv(name);
    };
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    set("QT_QPA_PLATFORM", c.platform);
    ChooseDisplayPlatform();
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.chosen != nullptr) << c.display << c.wayland;
    if (c.chosen) EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.chosen);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

TEST(RowSettings, ShowTheEncodingInTheWordsOfTheOptionsDialog) {
  struct Case {
    bool vbr;
    int32_t mode, preset, vbrQuality;
    uint32_t bitrate, maxBitrate;
    const char* text;
  };
  const Case cases[] = {
      {false, BE_MP3_MODE_STEREO, LQP_HIGH, 0, 128, 0, "CBR 128 Stereo High"},
      {false, BE_MP3_MODE_JSTEREO, LQP_VOICE, 0, 32, 320, "CBR 32 Join stereo Voice"},
      {false, BE_MP3_MODE_MONO, LQP_NORMAL, 0, 320, 0, "CBR 320 Mono Normal"},
      {true, BE_MP3_MODE_MONO, LQP_HIGH, 4, 64, 256, "VBR 4 64\u2013256 Mono"},
      {true, BE_MP3_MODE_STEREO, LQP_LOW, 0, 0, 0, "VBR 0 8\u2013320 Stereo"},  // no limits: LAME's own
  };
  for (const Case& c : cases) {
    EncoderSettings settings = DefaultSettings;
    settings.bEnableVBR = RecordBool(c.vbr);
    settings.nMode = c.mode;
    settings.nPreset = c.preset;
    settings.nVBRQuality = c.vbrQuality;
    settings.dwBitrate = c.bitrate;
    settings.dwMaxBitrate = c.maxBitrate;
    EXPECT_EQ(RowSettingsText(settings), QString::fromUtf8(c.text));
  }
}

TEST(RunCounting, JobsEndEncodedFailedOrStopped) {
  struct Case {
    const char* name;
    int jobs, taken, completed, cutShort;
    bool stopped;
    int encoded, failed, stoppedJobs;
  };
  const Case cases[] = {
      {"all encoded", 5, 5, 5, 0, false, 5, 0, 0},
      {"two failed", 5, 5, 3, 0, false, 3, 2, 0},
      {"stopped in the third job", 7, 3, 2, 1, true, 2, 0, 5},
      {"stopped between jobs", 4, 2, 2, 0, true, 2, 0, 2},
      {"a failure, then stopped", 7, 6, 4, 1, true, 4, 1, 2},
      {"three jobs at once, all cut short", 5, 3, 0, 3, true, 0, 0, 5},
      {"stopped before the first job", 3, 0, 0, 0, true, 0, 0, 3},
      {"a source gone during the run", 3, 2, 2, 0, false, 2, 1, 0},
      {"no jobs", 0, 0, 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const RunCounts counts = CountRun(c.jobs, c.taken, c.completed, c.cutShort, c.stopped);
    EXPECT_EQ(counts.encoded, c.encoded) << c.name;
    EXPECT_EQ(counts.failed, c.failed) << c.name;
    EXPECT_EQ(counts.stopped, c.stoppedJobs) << c.name;
  }
  EXPECT_EQ(RunSummaryText("%1 encoded, %2 failed, %3 stopped", {5, 1, 1}), "5 encoded, 1 failed, 1 stopped");
  EXPECT_EQ(RunSummaryText("%1 kodiert, %2 fehlgeschlagen, %3 angehalten", {0, 2, 3}),
            "0 kodiert, 2 fehlgeschlagen, 3 angehalten");
}

}  // namespace
}  // namespace velmo
