// The built program with WMA sources, run unattended as a script would: MP3 files with their
// sources' durations, an exit code that tells how it went, and a temporary folder left empty.
// Copies of the installed layout (the program looks for its libraries in its own folder first)
// set up the states of the WMA binding: complete, the reader library missing, a runtime too old.
#include "tests/support/TestSupport.h"
#include "tests/support/WmaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

const char kPromptStart[] = "The program encountered with an exception.";

QString Mp3Of(const QString& source) { return source.left(source.lastIndexOf(u'.')) + ".mp3"; }

double TwoFrames(int sampleRate) { return 2.0 * (sampleRate >= 32000 ? 1152 : 576) / sampleRate; }

// A sanitizer's report means a fault even when the exit code looks like an ordinary one.
bool HasSanitizerReport(const QByteArray& errors) {
  return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

class WmaEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QTemporaryDir* dir : {&files_, &install_, &temporary_, &runtime_}) ASSERT_TRUE(dir->isValid());
  }

  void TearDown() override {
    const QStringList left =
        QDir(temporary_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
  }

  // A shared WMA fixture copied beside the test's other sources, where its MP3 goes.
  QString CopyWma(const QString& name, int sampleRate, int channels, double seconds) {
    const QString path = files_.filePath(name);
    EXPECT_TRUE(QFile::copy(ToneWma(sampleRate, channels, seconds), path)) << path.toStdString();
    return path;
  }
  QString Wav(const QString& name, double seconds) {
    const QString path = files_.filePath(name);
    WriteWav(path, 44100, 2, seconds);
    return path;
  }

  // Runs `program` unattended over the sources with its installation folder (where velmo.log goes)
  // and a private temporary folder. The exit code, or -1 for a crash or a run that did not end.
  int RunVelmo(const QString& program, const QString& installFolder, const QStringList& sources, QByteArray* errors) {
    registry_.createSettingsKey(installFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMO_AUTOENCODE_FILES", sources.join('\n'));
    environment.insert("VELMO_AUTOENCODE_EXIT", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMO_REGISTRY", registry_.path());
    environment.insert("TMPDIR", temporary_.path());
    environment.insert("XDG_RUNTIME_DIR", runtime_.path());  // else Qt makes one in TMPDIR
    environment.remove("LD_LIBRARY_PATH");                   // only the layout's own libraries
    QProcess velmo;
    velmo.setProcessEnvironment(environment);
    velmo.setWorkingDirectory(files_.path());
    velmo.start(program, QStringList());
    if (!velmo.waitForFinished(240000)) {
      velmo.kill();
      velmo.waitForFinished();
      return -1;
    }
    *errors = velmo.readAllStandardError();
    return velmo.exitStatus() == QProcess::NormalExit ? velmo.exitCode() : -1;
  }

  QString InstallFolder() const { return install_.path(); }
  QString Log(const QString& folder) const {
    QFile log(folder + "/velmo.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  QTemporaryDir files_;
  QTemporaryDir install_;
  QTemporaryDir temporary_;
  QTemporaryDir runtime_;
  ScopedRegistry registry_;
};

TEST_F(WmaEndToEnd, TwoMinutesOfStereoAndAMonoWmaEncodeToTheirDurationsAndTheExitCodeIsZero) {
  const QString stereo = CopyWma("stereo.wma", 44100, 2, 120);
  const QString mono = CopyWma("mono.wma", 22050, 1, 8);
  QByteArray errors;
  ASSERT_EQ(RunVelmo(BinDir() + "/velmo", InstallFolder(), {stereo, mono}, &errors), 0) << errors.constData();
  EXPECT_FALSE(HasSanitizerReport(errors)) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Mp3Of(stereo)), ProbeDuration(stereo), TwoFrames(44100));
  EXPECT_NEAR(ProbeDuration(Mp3Of(mono)), ProbeDuration(mono), TwoFrames(22050));
  EXPECT_FALSE(errors.contains(kPromptStart)) << errors.constData();
  EXPECT_TRUE(Log(InstallFolder()).isEmpty()) << Log(InstallFolder()).toStdString();
}

// A cut or damaged WMA is reported and its job failed: no MP3 of what could be decoded is left.
TEST_F(WmaEndToEnd, DamagedWmaFilesAreReportedByNameAndTheExitCodeIsOne) {
  const QString tone = ToneWma(44100, 2, 20.0);
  const QString cut = files_.filePath("cut.wma");
  const QString damaged = files_.filePath("damaged.wma");
  ASSERT_TRUE(QFile::copy(TruncatedCopy(tone, QFileInfo(tone).size() / 2), cut));
  ASSERT_TRUE(QFile::copy(CorruptedCopy(tone, AsfFirstPacketOffset(tone) + 50 * 3200, 10 * 3200), damaged));
  const QString good = Wav("good.wav", 1);
  QByteArray errors;
  EXPECT_EQ(RunVelmo(BinDir() + "/velmo", InstallFolder(), {cut, damaged, good}, &errors), 1) << errors.constData();
  EXPECT_FALSE(HasSanitizerReport(errors)) << errors.constData();
  const QString log = Log(InstallFolder());
  EXPECT_TRUE(log.contains(cut + ": EOleSysError: ")) << log.toStdString();
  EXPECT_TRUE(log.contains(damaged + ": EOleSysError: ")) << log.toStdString();
  for (const QString& wma : {cut, damaged}) {
    const double recovered = double(FfmpegPcm(wma).size()) / (44100 * 4);
    EXPECT_LT(recovered, 19.0) << wma.toStdString();  // the damage is real
    EXPECT_FALSE(QFileInfo::exists(Mp3Of(wma))) << wma.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(cut));
  EXPECT_NEAR(ProbeDuration(Mp3Of(good)), 1.0, TwoFrames(44100));
}

TEST_F(WmaEndToEnd, AFileThatIsNoWmaDoesNotStopTheFilesAfterIt) {
  const QString text = files_.filePath("x.wma");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("these are notes, not sound");
  file.close();
  const QString good = Wav("good.wav", 1);
  QByteArray errors;
  EXPECT_EQ(RunVelmo(BinDir() + "/velmo", InstallFolder(), {text, good}, &errors), 1) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Mp3Of(good)), 1.0, TwoFrames(44100));
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(text)));
  EXPECT_TRUE(Log(InstallFolder()).startsWith(text + ": EOleSysError: ")) << Log(InstallFolder()).toStdString();
}

// A source goes to the reader its content calls for, whatever its name says.
TEST_F(WmaEndToEnd, AWavNamedWmaAndAWmaNamedWavEncodeToTheirDurationsAndTheExitCodeIsZero) {
  const QString wavNamedWma = Wav("wave.wma", 2);
  const QString wmaNamedWav = CopyWma("tone.wav", 22050, 1, 3);
  QByteArray errors;
  ASSERT_EQ(RunVelmo(BinDir() + "/velmo", InstallFolder(), {wavNamedWma, wmaNamedWav}, &errors), 0)
      << errors.constData();
  EXPECT_NEAR(ProbeDuration(Mp3Of(wavNamedWma)), 2.0, TwoFrames(44100));
  EXPECT_NEAR(ProbeDuration(Mp3Of(wmaNamedWav)), ProbeDuration(wmaNamedWav), TwoFrames(22050));
  EXPECT_FALSE(errors.contains(kPromptStart)) << errors.constData();
  EXPECT_TRUE(Log(InstallFolder()).isEmpty()) << Log(InstallFolder()).toStdString();
}

struct BindingState {
  const char* name;
  const char* removed;  // a library missing from the layout, or none
  bool oldRuntime;      // libwmvcore.so of version 8 in place of the real one
  const char* reason;   // in the report of each WMA job while WMA support is off; none when on
};
void PrintTo(const BindingState& state, std::ostream* out) { *out << state.name; }

class WmaBindingStates : public WmaEndToEnd, public ::testing::WithParamInterface<BindingState> {
 protected:
  // The program with its tool and libraries, copied as installed, less what the state leaves out.
  QString InstallCopy(const BindingState& state) {
    for (const char* file : {"velmo", "libvelmo-window.so", "velmo-reg", "libvindra.so", "libwmvcore.so"}) {
      if (state.removed && QLatin1String(file) == QLatin1String(state.removed)) continue;
      EXPECT_TRUE(QFile::copy(BinDir() + '/' + file, InstallFolder() + '/' + file)) << file;
    }
    if (state.oldRuntime) {
      QFile::remove(InstallFolder() + "/libwmvcore.so");
      EXPECT_TRUE(QFile::copy(QStringLiteral(OLD_WMA_RUNTIME), InstallFolder() + "/libwmvcore.so"));
    }
    return InstallFolder() + "/velmo";
  }
};

TEST_P(WmaBindingStates, DecideWhetherWmaJobsEncodeWhileTheOtherJobsAlwaysDo) {
  const BindingState& state = GetParam();
  const bool wmaOn = state.reason == nullptr;
  const QString first = Wav("first.wav", 1);
  const QString wma = CopyWma("tone.wma", 22050, 1, 3);
  const QString last = Wav("last.wav", 1);
  const QString velmo = InstallCopy(state);

  QByteArray errors;
  const int exitCode = RunVelmo(velmo, InstallFolder(), {first, wma, last}, &errors);
  ASSERT_NE(exitCode, -1) << errors.constData();
  EXPECT_FALSE(HasSanitizerReport(errors)) << errors.constData();
  EXPECT_EQ(exitCode, wmaOn ? 0 : 1) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Mp3Of(first)), 1.0, TwoFrames(44100));
  EXPECT_NEAR(ProbeDuration(Mp3Of(last)), 1.0, TwoFrames(44100));

  const QString log = Log(InstallFolder());
  if (wmaOn) {
    EXPECT_NEAR(ProbeDuration(Mp3Of(wma)), ProbeDuration(wma), TwoFrames(22050));
    EXPECT_TRUE(log.isEmpty()) << log.toStdString();
    return;
  }
  // Without WMA support the file goes to the probe, which reports it when it is added: that is its
  // one report. The run start fails its job and logs it by name; no MP3 of the WMA source is left.
  EXPECT_FALSE(QFileInfo::exists(Mp3Of(wma)));
  EXPECT_TRUE(log.startsWith("EncodeExecuteAction: " + wma + ": ")) << log.toStdString();
  EXPECT_EQ(log.count(wma), 1) << log.toStdString();
  EXPECT_EQ(errors.count(("Unknown file format of file " + wma).toUtf8()), 0) << errors.constData();
  EXPECT_EQ(errors.count(wma.toUtf8()), 1) << errors.constData();
  EXPECT_TRUE(errors.contains(("velmo: " + wma + ": ").toUtf8())) << errors.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WmaBindingStates,
    ::testing::Values(BindingState{"Complete", nullptr, false, nullptr},
                      BindingState{"WithoutReaderLibrary", "libvindra.so", false, "libvindra.so"},
                      BindingState{"RuntimeOfVersion8", nullptr, true, "libwmvcore.so of version 9 or later"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::test
