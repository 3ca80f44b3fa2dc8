// Sources of six channels encoded to stereo and mono: as loud as `ffmpeg -ac 2` / `-ac 1` makes
// them from the same file, whether the file declares its layout or not, of 16-bit or float samples.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/WmaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <cmath>
#include <cstring>

namespace velmo::test {
namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 2.0;

struct DownmixCase {
  const char* name;
  bool declaresLayout;  // WAVEX with a channel map, or plain WAV (the default layout for six)
  bool frontOnly;       // a tone in the front pair only, or in every channel, LFE included
  int32_t mode;
  bool floatSamples = false;  // float data, mixed by the float path at full precision
};
void PrintTo(const DownmixCase& c, std::ostream* os) { *os << c.name; }

// 5.1 at 48 kHz: a different pitch per channel, silence in the channels left out.
void WriteSixChannels(const QString& path, const DownmixCase& c) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 6;
  info.format = (c.declaresLayout ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | (c.floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  if (c.declaresLayout) {
    // The names libsndfile's WAVEX writer knows: a channel mask of 5.1 with back channels.
    int map[6] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                  SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
  }
  const int frames = int(kSeconds * kRate);
  std::vector<short> samples(size_t(frames) * 6);
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < 6; ++ch)
      if (ch < 2 || !c.frontOnly)
        samples[size_t(i) * 6 + size_t(ch)] = short(8000 * std::sin(2 * M_PI * (330.0 + 110 * ch) * i / kRate));
  if (c.floatSamples) {
    // The same samples at full scale +-1.0 (libsndfile writes 16-bit values into float data as they are).
    std::vector<float> floats(samples.begin(), samples.end());
    for (float& sample : floats) sample /= 32768.0f;
    sf_writef_float(file, floats.data(), frames);
  } else {
    sf_writef_short(file, samples.data(), frames);
  }
  sf_close(file);
}

double Decibels(double rms) { return 20 * std::log10(rms); }

class DownmixLevelTest : public testing::TestWithParam<DownmixCase> {};

TEST_P(DownmixLevelTest, LevelIsFfmpegsWithin1dB) {
  const DownmixCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("six.wav");
  WriteSixChannels(source, c);
  ASSERT_TRUE(EncodeSoundFile(source, dir.filePath("out.mp3"), CbrSettings(kRate, c.mode, 192)).result);

  const int channels = ChannelsForMode(c.mode);
  const double ours = Rms(DecodeMp3(dir.filePath("out.mp3"), channels));
  const QByteArray pcm = FfmpegPcm(source, {"-ac", QString::number(channels)});
  std::vector<int16_t> reference(size_t(pcm.size()) / 2);
  std::memcpy(reference.data(), pcm.constData(), reference.size() * 2);
  ASSERT_GT(Rms(reference), 100.0);
  EXPECT_NEAR(Decibels(ours), Decibels(Rms(reference)), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DownmixLevelTest,
    testing::Values(DownmixCase{"declared_front_to_stereo", true, true, BE_MP3_MODE_STEREO},
                    DownmixCase{"declared_front_to_mono", true, true, BE_MP3_MODE_MONO},
                    DownmixCase{"declared_all_to_stereo", true, false, BE_MP3_MODE_JSTEREO},
                    DownmixCase{"declared_all_to_mono", true, false, BE_MP3_MODE_MONO},
                    DownmixCase{"default_front_to_stereo", false, true, BE_MP3_MODE_STEREO},
                    DownmixCase{"default_front_to_mono", false, true, BE_MP3_MODE_MONO},
                    DownmixCase{"default_all_to_stereo", false, false, BE_MP3_MODE_STEREO},
                    DownmixCase{"float_declared_all_to_stereo", true, false, BE_MP3_MODE_JSTEREO, true},
                    DownmixCase{"float_default_all_to_mono", false, false, BE_MP3_MODE_MONO, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::test
