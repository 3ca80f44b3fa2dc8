// The built program from a shell with no display at all: `velmo --encode --exit FOLDER FILE`
// encodes every source and tells by its exit code how it went; --help and --version print and end.
#include "tests/support/FolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace velmo::test {
namespace {

class CommandLine : public FolderTest {
 protected:

  // Runs velmo with these arguments and without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM.
  int RunVelmo(const QStringList& arguments, QByteArray* out, QByteArray* errors) {
    QProcess velmo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMO_AUTOENCODE_FILES",
                             "VELMO_AUTOENCODE_EXIT"})
      environment.remove(name);
    environment.insert("VELMO_REGISTRY", registry_.path());
    velmo.setProcessEnvironment(environment);
    velmo.setWorkingDirectory(dir_.path());
    velmo.start(BinDir() + "/velmo", arguments);
    if (!velmo.waitForFinished(120000)) {
      velmo.kill();
      velmo.waitForFinished();
      return -1;
    }
    *out = velmo.readAllStandardOutput();
    *errors = velmo.readAllStandardError();
    return velmo.exitStatus() == QProcess::NormalExit ? velmo.exitCode() : -1;
  }

};

TEST_F(CommandLine, EncodeAndExitTakeAFolderOfEveryFormatAndAFile) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("music/sub"));
  WriteWav(Path("music/a.wav"), 44100, 2, 2.0);
  WriteSoundFile(Path("music/b.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 1.5);
  WriteSoundFile(Path("music/sub/C.AIFF"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 1, 1.0);
  QFile notes(Path("music/notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a sound");
  notes.close();
  WriteWav(Path("single.wav"), 44100, 1, 0.5);

  QByteArray out, errors;
  // Relative paths, as a shell gives them, from the program's working folder.
  ASSERT_EQ(RunVelmo({"--encode", "--exit", "music", "single.wav"}, &out, &errors), 0) << errors.constData();
  const std::pair<const char*, double> made[] = {
      {"music/a.mp3", 2.0}, {"music/b.mp3", 1.5}, {"music/sub/C.mp3", 1.0}, {"single.mp3", 0.5}};
  for (const auto& [mp3, seconds] : made) EXPECT_NEAR(ProbeDuration(Path(mp3)), seconds, 0.1) << mp3;
  EXPECT_FALSE(QFileInfo::exists(Path("music/notes.mp3")));
}

TEST_F(CommandLine, AFileThatFailsGivesTheUnattendedExitCodeOne) {
  WriteWav(Path("good.wav"), 44100, 1, 0.5);
  QFile broken(Path("broken.wav"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("no sound in here");
  broken.close();
  QByteArray out, errors;
  EXPECT_EQ(RunVelmo({"-ex", "broken.wav", "good.wav"}, &out, &errors), 1) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("good.mp3")), 0.5, 0.1);
  // Every prompt was answered, after its text went to standard error.
  EXPECT_FALSE(errors.isEmpty());
}

TEST_F(CommandLine, HelpVersionAndUsageErrorsEndAtOnce) {
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* printed;  // on standard output, or on standard error for a usage error
  };
  const Case cases[] = {
      {{"--help"}, 0, "--encode"},
      {{"-h"}, 0, "[FILE|FOLDER]..."},
      {{"--version"}, 0, "Velmo 0.2.11 beta\n"},
      {{"-v"}, 0, "Velmo 0.2.11 beta\n"},
      {{"--jobs", "none"}, 2, "velmo: "},
      {{"--no-such-option"}, 2, "no-such-option"},
  };
  for (const Case& c : cases) {
    QByteArray out, errors;
    EXPECT_EQ(RunVelmo(c.arguments, &out, &errors), c.exitCode) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE((c.exitCode == 0 ? out : errors).contains(c.printed))
        << c.arguments.join(' ').toStdString() << ": " << out.constData() << errors.constData();
  }
}

}  // namespace
}  // namespace velmo::test
