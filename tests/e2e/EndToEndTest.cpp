// The built program, run unattended as a script would: the files of VELMO_AUTOENCODE_FILES in,
// MP3 files out, no display, every prompt answered, and an exit code that tells how it went.
#include "tests/support/FolderFixture.h"
#include "tests/e2e/UnattendedVelmo.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace velmo::test {
namespace {

const char kPromptStart[] = "The program encountered with an exception.";

class EndToEnd : public FolderTest {
 protected:


  // Runs velmo with these sources and returns its exit code; its standard error goes to *errors.
  int RunVelmo(const QStringList& sources, QByteArray* errors) {
    return RunUnattended(dir_.path(), registry_.path(), sources, errors);
  }


  // The three sources of a person's run: stereo 44.1 kHz WAV, mono 22.05 kHz WAV, 24-bit 48 kHz AIFF.
  QStringList ThreeSources() {
    WriteWav(Path("stereo.wav"), 44100, 2, 6.0);
    WriteWav(Path("mono.wav"), 22050, 1, 5.0);
    WriteSoundFile(Path("deep.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 2, 4.0);
    return {Path("stereo.wav"), Path("mono.wav"), Path("deep.aiff")};
  }

};

TEST_F(EndToEnd, AnUnattendedRunEncodesEveryFileAndExitsWithZero) {
  const QStringList sources = ThreeSources();
  QByteArray errors;
  ASSERT_EQ(RunVelmo(sources, &errors), 0) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("stereo.mp3")), 6.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Path("mono.mp3")), 5.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Path("deep.mp3")), 4.0, 0.1);
  EXPECT_FALSE(errors.contains(kPromptStart));
  EXPECT_TRUE(Log().isEmpty());
}

TEST_F(EndToEnd, AnUnreadableFileIsLoggedTheOthersFinishAndTheExitCodeIsOne) {
  QStringList sources = ThreeSources();
  QFile text(Path("notes.wav"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("this is no sound");
  text.close();
  sources.insert(1, Path("notes.wav"));

  QByteArray errors;
  ASSERT_EQ(RunVelmo(sources, &errors), 1) << errors.constData();
  const QString reason = QString::fromUtf8(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
  const QString notes = Path("notes.wav");
  EXPECT_EQ(Log(), "EncodeExecuteAction: " + notes + ": " + reason + "\r\n");
  EXPECT_FALSE(QFile::exists(Path("notes.mp3")));
  EXPECT_NEAR(ProbeDuration(Path("stereo.mp3")), 6.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Path("mono.mp3")), 5.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Path("deep.mp3")), 4.0, 0.1);
  // Every message went to standard error and was answered; the failure is one line naming the file
  // and the reason, not the window's question, and not the probe's message as well.
  EXPECT_EQ(errors.count(("Unknown file format of file " + Path("notes.wav")).toUtf8()), 0) << errors.constData();
  EXPECT_EQ(errors.count(("velmo: " + notes + ": " + reason + "\n").toUtf8()), 1) << errors.constData();
  EXPECT_EQ(errors.count(kPromptStart), 0);
}

TEST_F(EndToEnd, AStoredValueOfTheWrongTypeIsReportedAndTheRunStillHappens) {
  QByteArray out;
  ASSERT_EQ(RunProgram(BinDir() + "/velmo-reg",
                       {"add", "HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder", "/v", "Bitrate", "/t",
                        "REG_SZ", "/d", "128", "/f"},
                       &out),
            0);
  WriteWav(Path("a.wav"), 44100, 2, 2.0);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({Path("a.wav")}, &errors), 0) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("a.mp3")), 2.0, 0.1);
  const QString log = Log();
  EXPECT_TRUE(log.startsWith("---Exception info---\r\n DateTime: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("\r\n Exception: ERegistryException\r\n")) << log.toStdString();
  // The report as one line of standard error.
  EXPECT_EQ(errors.count("velmo: ---Exception info--- DateTime: "), 1) << errors.constData();
  EXPECT_EQ(errors.count(" Exception: ERegistryException "), 1) << errors.constData();
}

TEST_F(EndToEnd, AMissingFileMakesTheExitCodeOne) {
  WriteWav(Path("a.wav"), 44100, 2, 1.0);
  QByteArray errors;
  EXPECT_EQ(RunVelmo({Path("a.wav"), Path("absent.wav")}, &errors), 1) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("a.mp3")), 1.0, 0.1);
}

TEST_F(EndToEnd, AnEmptyListWithExitSetEndsAtOnce) {
  for (const QString& files : {QString(), QString("\n\n")}) {
    QByteArray errors;
    EXPECT_EQ(RunVelmo({files}, &errors), 0) << errors.constData();
    EXPECT_TRUE(errors.contains("VELMO_AUTOENCODE_FILES names no file")) << errors.constData();
  }
}

}  // namespace
}  // namespace velmo::test
