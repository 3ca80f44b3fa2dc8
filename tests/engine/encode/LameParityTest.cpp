// Our MP3 files against the lame command's at the same settings: CBR files carry LAME's Info frame
// as VBR files carry their Xing frame, so a decoder drops the encoder delay and padding, and the
// audio frames are the command's own.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace velmo::test {
namespace {

struct ParityCase {
  const char* name;
  int rate, channels;
  EncoderSettings settings;
  QStringList lameArguments;  // the same settings for the command; -c as our frames are copyrighted
};
void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

EncoderSettings WithPreset(EncoderSettings settings, int32_t preset) {
  settings.nPreset = preset;
  return settings;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LameParityTest : public testing::TestWithParam<ParityCase> {
 protected:
  QTemporaryDir dir;
  QString Path(const QString& name) const { return dir.filePath(name); }

  QByteArray Lame(const QStringList& extra, const QString& name) {
    QByteArray out;
    const QStringList arguments = QStringList{"--silent", "-c"} + GetParam().lameArguments + extra +
                                  QStringList{Path("source.wav"), Path(name)};
    EXPECT_EQ(RunProgram("lame", arguments, &out), 0) << out.constData();
    return ReadAll(Path(name));
  }
};

TEST_P(LameParityTest, FileEqualsTheCommandsAndDecodesToTheSourcesDuration) {
  const ParityCase& c = GetParam();
  const double seconds = 2.5;
  WriteSoundFile(Path("source.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels, seconds);
  ASSERT_TRUE(EncodeSoundFile(Path("source.wav"), Path("ours.mp3"), c.settings).result);
  const QByteArray ours = ReadAll(Path("ours.mp3"));

  // The command writes the same tag frame by default; its ReplayGain analysis we do not do.
  const QByteArray whole = Lame({"--noreplaygain"}, "lame.mp3");
  EXPECT_TRUE(ours == whole) << ours.size() << " bytes against " << whole.size();
  // Without its tag frame (-t), the command writes our audio frames and nothing else.
  const Mp3Scan scan = ScanMp3(Path("ours.mp3"));
  ASSERT_GE(scan.frames.size(), 2u);
  EXPECT_EQ(scan.tagName, c.settings.bEnableVBR ? "Xing" : "Info");
  const QByteArray audio = ours.mid(scan.frames[1].offset);
  EXPECT_TRUE(audio == Lame({"-t"}, "bare.mp3")) << "audio frames differ";

  EXPECT_NEAR(ProbeDecodedDuration(Path("ours.mp3")), seconds, 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LameParityTest,
    testing::Values(
        ParityCase{"cbr_128_stereo_high", 44100, 2, CbrSettings(44100), {"-b", "128", "-q", "2", "-m", "s"}},
        ParityCase{"cbr_64_mono_normal", 22050, 1, WithPreset(CbrSettings(22050, BE_MP3_MODE_MONO, 64), LQP_NORMAL),
                   {"-b", "64", "-q", "5", "-m", "m"}},
        ParityCase{"cbr_192_joint_low", 48000, 2, WithPreset(CbrSettings(48000, BE_MP3_MODE_JSTEREO, 192), LQP_LOW),
                   {"-b", "192", "-q", "7", "-m", "j"}},
        ParityCase{"vbr_4_stereo_normal", 44100, 2, WithPreset(VbrSettings(44100, 4), LQP_NORMAL),
                   {"-V", "4", "-q", "5", "-m", "s"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::test
