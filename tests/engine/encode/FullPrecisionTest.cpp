// Sources of more than 16 bits a sample reach LAME with all their bits: what lies below the 16th
// bit is heard in the MP3, and every reader of the same wide samples gives the same MP3.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

namespace velmo {
namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 2 * kRate;
constexpr double kToneHz = 3000;
// A tone of 3 steps of 16 bits (about -80 dBFS): 16 bits hold it only coarsely, 24 bits finely.
constexpr double kToneSteps = 3.3;

double Tone(int frame) { return kToneSteps / 32768.0 * std::sin(2 * M_PI * kToneHz * frame / kRate); }

// Writes the tone to every channel as 24-bit samples, or as those samples cut to their top 16 bits.
void WriteTone(const QString& path, int channels, bool cutTo16) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (cutTo16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  ASSERT_TRUE(file);
  std::vector<int> samples(size_t(kFrames) * size_t(channels));
  for (int f = 0; f < kFrames; ++f) {
    const int v24 = int(std::lround(Tone(f) * 8388608.0));
    // libsndfile's int samples fill 32 bits; a 16-bit file keeps their top 16.
    const int value = cutTo16 ? (v24 >> 8) * 65536 : v24 * 256;
    for (int c = 0; c < channels; ++c) samples[size_t(f) * size_t(channels) + size_t(c)] = value;
  }
  sf_writef_int(file, samples.data(), kFrames);
  sf_close(file);
}

// The MP3's first channel as FFmpeg decodes it, in floats (full scale 1.0), its delay removed.
std::vector<float> DecodeFloats(const QString& mp3) {
  QByteArray output;
  EXPECT_EQ(test::RunProgram("ffmpeg", {"-v", "quiet", "-i", mp3, "-ac", "1", "-f", "f32le", "-"}, &output), 0);
  std::vector<float> samples(size_t(output.size()) / sizeof(float));
  std::memcpy(samples.data(), output.constData(), samples.size() * sizeof(float));
  return samples;
}

// Root mean square of what in the decode's middle second is not the tone, at the level that fits
// it best (a downmix plays the tone at a level of its own), in steps of 16 bits.
double ErrorFromTone(const std::vector<float>& decoded) {
  const int from = kRate / 2, to = std::min<int>(kRate * 3 / 2, int(decoded.size()));
  EXPECT_GT(to - from, kRate / 2);
  double product = 0, power = 0;
  for (int f = from; f < to; ++f) product += decoded[size_t(f)] * Tone(f), power += Tone(f) * Tone(f);
  const double level = product / power;
  double sum = 0;
  for (int f = from; f < to; ++f) sum += std::pow(decoded[size_t(f)] - level * Tone(f), 2);
  return std::sqrt(sum / std::max(to - from, 1)) * 32768.0 / level;
}

struct ToneCase {
  const char* name;
  int channels;
  int32_t mode;
};
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class FullPrecisionTest : public testing::TestWithParam<ToneCase> {
 protected:
  QTemporaryDir dir_;
};

TEST_P(FullPrecisionTest, BitsBelowTheSixteenthAreHeardInTheMp3) {
  const ToneCase& c = GetParam();
  const EncoderSettings settings = test::CbrSettings(kRate, c.mode, 320);
  const QString wide = dir_.filePath("24.wav"), narrow = dir_.filePath("16.wav");
  WriteTone(wide, c.channels, false);
  WriteTone(narrow, c.channels, true);
  ASSERT_TRUE(test::EncodeSoundFile(wide, dir_.filePath("24.mp3"), settings).result);
  ASSERT_TRUE(test::EncodeSoundFile(narrow, dir_.filePath("16.mp3"), settings).result);

  EXPECT_TRUE(test::FileBytes(dir_.filePath("24.mp3")) != test::FileBytes(dir_.filePath("16.mp3"))) << c.name;
  const double wideError = ErrorFromTone(DecodeFloats(dir_.filePath("24.mp3")));
  const double narrowError = ErrorFromTone(DecodeFloats(dir_.filePath("16.mp3")));
  // Cutting to 16 bits costs about half a step (and its DC); the 24-bit source's MP3 keeps closer.
  EXPECT_LT(wideError, narrowError * 0.7) << c.name << ": " << wideError << " against " << narrowError;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FullPrecisionTest,
                         testing::Values(ToneCase{"mono", 1, BE_MP3_MODE_MONO},
                                         ToneCase{"stereo", 2, BE_MP3_MODE_JSTEREO},
                                         ToneCase{"stereo_to_mono", 2, BE_MP3_MODE_MONO},
                                         ToneCase{"six_channels_mixed_down", 6, BE_MP3_MODE_JSTEREO}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wide WAV and the lossless files made from it, read by libsndfile or FFmpeg, give the same MP3
// audio frames: the same samples reach LAME, all their bits included.
TEST(FullPrecision, LosslessFilesOfWideSamplesGiveTheMp3OfTheirWav) {
  QTemporaryDir dir;
  const struct {
    int wavFormat;
    QStringList codec;  // ffmpeg's options, then the file's name
  } cases[] = {
      {SF_FORMAT_PCM_24, {"-c:a", "flac", "a.flac"}},
      {SF_FORMAT_PCM_24, {"-c:a", "alac", "a.m4a"}},
      {SF_FORMAT_PCM_24, {"-c:a", "alac", "a.caf"}},
      {SF_FORMAT_PCM_24, {"-c:a", "wavpack", "a.wv"}},
      {SF_FORMAT_FLOAT, {"-c:a", "wavpack", "f.wv"}},
  };
  const EncoderSettings settings = test::CbrSettings(48000);
  for (const auto& c : cases) {
    const QString wav = dir.filePath("a.wav");
    test::WriteSoundFile(wav, SF_FORMAT_WAV | c.wavFormat, 48000, 2, 1.5, 0.3);
    const QByteArray fromWav = test::EncodedThroughTheInterface(wav, dir.filePath("wav.mp3"), settings);
    const test::Mp3Scan scan = test::ScanMp3(dir.filePath("wav.mp3"));
    ASSERT_GT(scan.frames.size(), 20u);
    const QString source = dir.filePath(c.codec.last());
    ASSERT_EQ(test::RunProgram("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav} + c.codec.mid(0, 2) +
                                             QStringList{source}),
              0);
    const QByteArray mp3 = test::EncodedThroughTheInterface(source, dir.filePath("out.mp3"), settings);
    EXPECT_TRUE(mp3.endsWith(fromWav.mid(scan.frames[1].offset))) << qPrintable(c.codec.last());
  }
}

}  // namespace
}  // namespace velmo
