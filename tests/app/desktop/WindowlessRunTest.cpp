// The built program run as a script on a server would run it: --encode --exit, no display, its own
// home and settings. It encodes without any window (no platform plugin is loaded), and tells the run
// on standard error and in its --report file.
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WmaFixtures.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo {
namespace {

class WindowlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("home");
    QDir(dir_.path()).mkpath("src/album");
    test::WriteWav(Path("src/album/one.wav"), 44100, 2, 1.0);
    test::WriteWav(Path("src/two.wav"), 22050, 1, 1.0);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMO_AUTOENCODE_FILES",
                             "VELMO_AUTOENCODE_EXIT"})
      environment.remove(name);
    environment.insert("HOME", Path("home"));
    environment.insert("VELMO_REGISTRY", Path("settings.json"));
    // The loader names every library it maps: a window-system plugin would show there.
    environment.insert("LD_DEBUG", "files");
    environment.insert("LD_DEBUG_OUTPUT", Path("loader"));
    return environment;
  }

  // The exit code (-1 for a crash or no end); standard error in *errors.
  int Run(const QStringList& arguments, QByteArray* errors, const QString& program = test::BinDir() + "/velmo",
          const QProcessEnvironment& environment = {}) {
    QProcess process;
    process.setProcessEnvironment(environment.isEmpty() ? Environment() : environment);
    process.setWorkingDirectory(dir_.path());
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // What the loader mapped, over every run so far.
  QByteArray LoadedLibraries() const {
    QByteArray all;
    for (const QString& name : QDir(dir_.path()).entryList({"loader.*"}, QDir::Files)) {
      QFile file(Path(name));
      if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
  }

  QList<QJsonObject> Report(const QString& path) const {
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
    return lines;
  }

  QTemporaryDir dir_;
};

// The file's audio frames: neither its tags nor its tag frame.
QByteArray AudioFrames(const QString& path) {
  const test::Mp3Scan scan = test::ScanMp3(path);
  QFile file(path);
  if (scan.frames.size() < 2 || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const test::Mp3Frame& last = scan.frames.back();
  return bytes.mid(scan.frames[1].offset, last.offset + last.size - scan.frames[1].offset);
}

void ExpectGoodMp3(const QString& path, int sampleRate) {
  const test::Mp3Scan scan = test::ScanMp3(path);
  ASSERT_TRUE(scan.readable) << qPrintable(path);
  ASSERT_FALSE(scan.frames.empty()) << qPrintable(path);
  EXPECT_EQ(scan.frames.back().sampleRate, sampleRate) << qPrintable(path);
  EXPECT_EQ(test::Mp3valFaults(path), QStringList()) << qPrintable(path);
}

TEST_F(WindowlessRunTest, EncodesWithoutAnyWindowAndTellsOnlyTheSummary) {
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), "--report", Path("report.jsonl"), Path("src")}, &errors), 0)
      << errors.constData();
  ExpectGoodMp3(Path("out/album/one.mp3"), 44100);
  ExpectGoodMp3(Path("out/two.mp3"), 22050);
  // A clean run says one thing: its summary.
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^2 encoded in \\d+ s\\n$"))) << errors.constData();
  const QByteArray loaded = LoadedLibraries();
  ASSERT_FALSE(loaded.isEmpty());
  EXPECT_TRUE(loaded.contains("libQt6Core"));
  EXPECT_FALSE(loaded.contains("/platforms/")) << "a platform plugin was loaded";
  // Nor any library of the window or of FFmpeg: the start maps Qt Core and the encoder's own only.
  for (const char* library : {"libvelmo-window", "libQt6Gui", "libQt6Widgets", "libX11", "libavutil", "libswresample"})
    EXPECT_FALSE(loaded.contains(library)) << library << " was loaded";

  const QList<QJsonObject> report = Report(Path("report.jsonl"));
  ASSERT_EQ(report.size(), 2);
  for (const QJsonObject& line : report) {
    EXPECT_EQ(line["outcome"].toString(), "encoded");
    EXPECT_EQ(line["bytes"].toInteger(), QFileInfo(line["destination"].toString()).size());
    EXPECT_GT(line["bytes"].toInteger(), 0);
  }

  // The same run again with skip on has nothing to encode, and is still a good run.
  ASSERT_EQ(Run({"--encode", "--exit", "--skip-existing", "-o", Path("out"), Path("src")}, &errors), 0);
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^0 encoded, 2 skipped in \\d+ s\\n$"))) << errors.constData();
}

TEST_F(WindowlessRunTest, AFailedJobFailsTheRunWithOneLineAndItsReason) {
  // Two ways to fail: a source that is no sound file, and a job whose folder cannot be made (a file
  // stands where it would go).
  QFile bad(Path("src/album/bad.wav"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("no sound in here");
  bad.close();
  QDir(dir_.path()).mkpath("out");
  QFile blocker(Path("out/album"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "-j", "1", "-o", Path("out"), "--report", Path("report.jsonl"), Path("src")}, &errors), 1);
  ExpectGoodMp3(Path("out/two.mp3"), 22050);
  const QString text = QString::fromUtf8(errors);
  for (const char* name : {"src/album/bad.wav", "src/album/one.wav"})
    EXPECT_EQ(text.count("velmo: " + Path(name) + ": "), 1) << name << "\n" << errors.constData();
  EXPECT_TRUE(text.contains(QRegularExpression("1 encoded, 2 failed in \\d+ s\\n$"))) << errors.constData();
  // Never a box: the reports went to the log as well.
  QFile log(Path("velmo.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(Path("src/album/bad.wav").toUtf8()));

  QStringList failed;
  for (const QJsonObject& line : Report(Path("report.jsonl"))) {
    if (line["outcome"].toString() != "failed") continue;
    const QString source = line["source"].toString();
    failed << source;
    EXPECT_TRUE(line["reason"].toString().startsWith(source + ": ")) << qPrintable(line["reason"].toString());
  }
  failed.sort();
  EXPECT_EQ(failed, QStringList({Path("src/album/bad.wav"), Path("src/album/one.wav")}));
}

// A program copied alone: its windowless run needs nothing beside it, and a window that cannot be
// loaded is said in one line.
TEST_F(WindowlessRunTest, ACopyOfTheProgramWithoutItsWindowPartStillRunsWithoutAWindowAndSaysWhyNoWindow) {
  QDir(dir_.path()).mkpath("alone");
  ASSERT_TRUE(QFile::copy(test::BinDir() + "/velmo", Path("alone/velmo")));
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("src/two.wav")}, &errors, Path("alone/velmo")), 0)
      << errors.constData();
  ExpectGoodMp3(Path("out/two.mp3"), 22050);

  QProcessEnvironment offscreen = Environment();
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  EXPECT_EQ(Run({Path("src/two.wav")}, &errors, Path("alone/velmo"), offscreen), 1);
  EXPECT_EQ(errors, "velmo: the window part libvelmo-window.so is neither beside the program nor in its lib/velmo "
                    "folder\n");
}

// The WMA reader is bound only for a run that meets a WMA source; a folder's WMA file is one.
TEST_F(WindowlessRunTest, AWmaFileInAFolderIsEncodedToo) {
  ASSERT_TRUE(QFile::copy(test::ToneWma(44100, 2, 1.0), Path("src/album/three.wma")));
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("src")}, &errors), 0) << errors.constData();
  ExpectGoodMp3(Path("out/album/three.mp3"), 44100);
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^3 encoded in \\d+ s\\n$"))) << errors.constData();
}

// A write that fails in the middle of a job (the disk is full) is an exception of the encode
// routines: its job still ends in the report as failed, with the report's text as its reason.
TEST_F(WindowlessRunTest, AJobCutShortByAFullDiskHasItsReasonInTheReport) {
  test::TmpfsMount disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << qPrintable(disk.error());
  disk.fill(4096);
  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "-j", "1", "-o", disk.root(), "--report", Path("report.jsonl"), Path("src/album/one.wav")},
                &errors),
            1);
  const QList<QJsonObject> report = Report(Path("report.jsonl"));
  ASSERT_EQ(report.size(), 1) << errors.constData();
  EXPECT_EQ(report[0]["outcome"].toString(), "failed");
  EXPECT_TRUE(report[0]["reason"].toString().startsWith(Path("src/album/one.wav") + ": "))
      << qPrintable(report[0]["reason"].toString()) << "\n" << errors.constData();
}

// On a terminal the status line rewrites itself; a failure's line never lands in the middle of it.
TEST_F(WindowlessRunTest, AFailureLineOnATerminalStartsOnAClearedLine) {
  // A job that fails while the run goes on: a folder stands where its MP3 would go.
  ASSERT_TRUE(QDir(dir_.path()).mkpath("out/two.mp3"));
  int terminal = -1;
  const QByteArray program = (test::BinDir() + "/velmo").toUtf8();
  const QByteArray out = Path("out").toUtf8(), src = Path("src").toUtf8(), work = dir_.path().toUtf8();
  const QProcessEnvironment environment = Environment();
  QList<QByteArray> variables;
  for (const QString& key : environment.keys()) variables << (key + "=" + environment.value(key)).toUtf8();
  std::vector<char*> envp;
  for (QByteArray& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(work.constData()) != 0) ::_exit(127);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);  // only standard error stays on the terminal
    ::execle(program.constData(), "velmo", "-e", "-x", "-o", out.constData(), src.constData(), nullptr, envp.data());
    ::_exit(127);
  }
  QByteArray seen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, n);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const qsizetype line = seen.indexOf("velmo: " + Path("src/two.wav").toUtf8());
  ASSERT_GE(line, 0) << seen.constData();
  // Either nothing came before it, or the status line was cleared right before it.
  EXPECT_TRUE(line == 0 || seen.mid(0, line).endsWith("\r\x1b[K") || seen.mid(0, line).endsWith("\n"))
      << seen.toStdString();
  EXPECT_TRUE(seen.contains("1 encoded, 1 failed in")) << seen.toStdString();
}

class CommandLineDefaults : public WindowlessRunTest {
 protected:
  void SetUp() override {
    WindowlessRunTest::SetUp();
    QDir(dir_.path()).mkpath("in");
    test::WriteWav(Path("in/stereo.wav"), 44100, 2, 3.0);
    test::WriteWav(Path("in/mono.wav"), 44100, 1, 3.0);
  }
  // The run's MP3 of in/NAME.wav, encoded with arguments.
  QString Velmo(const QStringList& arguments, const QString& name) {
    QByteArray errors;
    const QString out = Path("velmo-" + QString::number(++runs_));
    EXPECT_EQ(Run(QStringList{"--encode", "--exit", "--quiet", "-o", out} + arguments + QStringList{Path("in/" + name + ".wav")},
                  &errors),
              0)
        << errors.constData();
    return out + "/" + name + ".mp3";
  }
  QString Lame(const QStringList& arguments, const QString& name) {
    const QString mp3 = Path("lame-" + QString::number(++runs_) + ".mp3");
    QByteArray output;
    EXPECT_EQ(test::RunProgram("lame", QStringList{"--silent", "--noreplaygain"} + arguments +
                                           QStringList{Path("in/" + name + ".wav"), mp3},
                               &output),
              0)
        << output.constData();
    return mp3;
  }
  void Store(const QString& name, quint32 value) {
    qputenv("VELMO_REGISTRY", QFile::encodeName(Path("settings.json")));
    ASSERT_TRUE(registry::Key::create("HKLM", kSettingsKeyPath));
    std::optional<registry::Key> key = registry::Key::open("HKLM", kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    key->writeInteger(name, value);
    qunsetenv("VELMO_REGISTRY");
  }
  int runs_ = 0;
};

TEST_F(CommandLineDefaults, WithNoModeOrQualityStoredOrGivenTheAudioFramesAreTheLameCommandsOwn) {
  struct Case {
    QStringList arguments;  // the same for both programs
    QString source;
    int channelMode;  // of the frames: joint stereo for a stereo source, a mono one kept mono
  } const cases[] = {
      {{"-b", "192"}, "stereo", 1},
      {{"-V", "2"}, "stereo", 1},
      {{"-b", "192"}, "mono", 3},
      {{"-V", "2"}, "mono", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.arguments.join(' ') + " " + c.source));
    const QString ours = Velmo(c.arguments, c.source);
    const QByteArray frames = AudioFrames(ours);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames == AudioFrames(Lame(c.arguments, c.source)));
    EXPECT_EQ(test::ScanMp3(ours).frames.at(1).channelMode, c.channelMode);
  }
}

TEST_F(CommandLineDefaults, AModeOrQualityGivenOrStoredIsTheOneUsed) {
  // -m stereo: two channels of plain stereo, as the window encodes, for a mono source too.
  for (const QString source : {"stereo", "mono"}) {
    const test::Mp3Scan scan = test::ScanMp3(Velmo({"-b", "192", "-m", "stereo"}, source));
    ASSERT_GE(scan.frames.size(), 2u);
    EXPECT_EQ(scan.frames[1].channelMode, 0) << qPrintable(source);
  }
  // A quality stored from the window: its "High", LAME's quality 2, with the copyright bit.
  Store("Quality", 1);
  EXPECT_TRUE(AudioFrames(Velmo({"-b", "192"}, "stereo")) == AudioFrames(Lame({"-b", "192", "-q", "2", "-c"}, "stereo")));
  // A mode stored from the window ("Stereo").
  Store("SMode", 0);
  const test::Mp3Scan scan = test::ScanMp3(Velmo({"-b", "192"}, "mono"));
  ASSERT_GE(scan.frames.size(), 2u);
  EXPECT_EQ(scan.frames[1].channelMode, 0);
}

}  // namespace
}  // namespace velmo
