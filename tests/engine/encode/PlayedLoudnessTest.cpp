// An MP3 measured as a gapless player plays it: libmpg123 with LAME's delay and padding
// trimmed leaves exactly the encoded samples, and libebur128 reads from them what it reads from
// ffmpeg's own gapless decode of the same file.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/PlayedLoudness.h"

#include <QFile>
#include <QTemporaryDir>
#include <ebur128.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace velmo::test {
namespace {

// Each test here makes a source with sox or writes plain bytes, measures the resulting file by
// descriptor, and checks the answer against something obtained another way. The parameterized test
// compares the sample count with the encoder's, and loudness and peak with a separate decode fed
// straight to libebur128. The others cover decoding on two threads at once, peaks above full
// scale, and input that is no MP3. The source must be written before the encode, and the encode
// must succeed before anything is measured. Sox runs with -R and -D, so its noise repeats from run
// to run and no dither is added.
void Sox(const QStringList& arguments) {
  QByteArray output;
  ASSERT_EQ(RunProgram("sox", QStringList{"-R", "-D", "-n", "-b", "16"} + arguments, &output), 0) << output.constData();
}

// The descriptor belongs to this function and is closed only after the measurement returns. The
// open is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::optional<PlayedTrack> MeasureFile(const QString& mp3) {
  const int fd = ::open(QFile::encodeName(mp3).constData(), O_RDONLY);
  EXPECT_GE(fd, 0);
  std::optional<PlayedTrack> track = MeasurePlayedFile(fd);
  ::close(fd);
  return track;
}

// Samples are interleaved, and libebur128 counts frames, hence the division: 8 samples in 2
// channels are 4 frames. Both mode flags are needed at init, one for the global loudness and one
// for the peaks. The peak is the loudest channel's.
ReplayGain Reference(const std::vector<int16_t>& samples, int channels, unsigned long rate) {
  ebur128_state* state = ebur128_init(unsigned(channels), rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  ebur128_add_frames_short(state, samples.data(), samples.size() / size_t(channels));
  ReplayGain result;
  ebur128_loudness_global(state, &result.loudness);
  for (int c = 0; c < channels; ++c) {
    double peak = 0;
    ebur128_sample_peak(state, unsigned(c), &peak);
    result.peak = std::max(result.peak, peak);
  }
  ebur128_destroy(&state);
  return result;
}

struct PlayedCase {
  const char* name;
  int rate;
  int channels;  // of the source
  EncoderSettings settings;
};
void PrintTo(const PlayedCase& c, std::ostream* os) { *os << c.name; }

class PlayedFileTest : public testing::TestWithParam<PlayedCase> {};

TEST_P(PlayedFileTest, KeepsExactlyTheEncodedSamplesAndMeasuresThemAsFfmpegDecodesThem) {
  const PlayedCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("source.wav"), mp3 = dir.filePath("out.mp3");
  // The odd length keeps the end off an MP3 frame boundary: at 44100 Hz it is about 88742 samples,
  // or 77.03 frames of 1152, so the last frame needs padding that the measurement must drop.
  Sox({"-r", QString::number(c.rate), "-c", QString::number(c.channels), source, "synth", "2.0123", "pinknoise",
       "vol", "0.3"});
  const SoundFileEncode encoded = EncodeSoundFile(source, mp3, c.settings);
  ASSERT_TRUE(encoded.result);

  const std::optional<PlayedTrack> played = MeasureFile(mp3);
  ASSERT_TRUE(played);
  // Taken from the encoder mode, not the source: MonoInStereo has a one-channel source but is
  // decoded as two.
  const int channels = ChannelsForMode(c.settings.nMode);
  // Exact on purpose: a single sample of delay or padding left in would fail here.
  EXPECT_EQ(played->meter->framesCounted(), uint64_t(encoded.info.frames));
  const ReplayGain reference = Reference(DecodeMp3(mp3, channels), channels, unsigned(c.rate));
  EXPECT_NEAR(played->gain.loudness, reference.loudness, 0.01);
  EXPECT_NEAR(played->gain.peak, reference.peak, 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Encodes, PlayedFileTest,
    testing::Values(PlayedCase{"StereoCbr", 44100, 2, CbrSettings(44100, BE_MP3_MODE_JSTEREO, 192)},
                    PlayedCase{"StereoVbr", 48000, 2, VbrSettings(48000, 2)},
                    PlayedCase{"MonoInStereo", 44100, 1, CbrSettings(44100, BE_MP3_MODE_STEREO, 160)},
                    PlayedCase{"Mono", 44100, 1, CbrSettings(44100, BE_MP3_MODE_MONO, 96)},
                    PlayedCase{"Mpeg2Frames", 22050, 2, CbrSettings(22050, BE_MP3_MODE_JSTEREO, 64)}),
    [](const auto& info) { return std::string(info.param.name); });

// Encodes on many threads decode their streams at once: each measures as it does alone.
TEST(PlayedFileTest, StreamsDecodedAtOnceOnTwoThreadsMeasureAsEachAlone) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    int rate, channels;
    EncoderSettings settings;
  } streams[] = {{"stereo", 44100, 2, CbrSettings(44100, BE_MP3_MODE_JSTEREO, 192)},
                 {"mono", 22050, 1, CbrSettings(22050, BE_MP3_MODE_MONO, 64)}};
  QString mp3s[2];
  double alone[2];
  for (int i = 0; i < 2; ++i) {
    const QString source = dir.filePath(QStringLiteral("%1.wav").arg(streams[i].name));
    mp3s[i] = dir.filePath(QStringLiteral("%1.mp3").arg(streams[i].name));
    Sox({"-r", QString::number(streams[i].rate), "-c", QString::number(streams[i].channels), source, "synth", "3",
         i == 0 ? "pinknoise" : "whitenoise", "vol", "0.3"});
    ASSERT_TRUE(EncodeSoundFile(source, mp3s[i], streams[i].settings).result);
    const std::optional<PlayedTrack> track = MeasureFile(mp3s[i]);
    ASSERT_TRUE(track);
    alone[i] = track->gain.loudness;
  }
  // Each thread writes only its own row, and the rows are read after both joins, so no lock is
  // needed.
  double together[2][4];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      for (double& loudness : together[i]) {
        const std::optional<PlayedTrack> track = MeasureFile(mp3s[i]);
        // A failed measurement becomes 0, which the comparison below reports as a mismatch with
        // the loudness measured alone.
        loudness = track ? track->gain.loudness : 0;
      }
    });
  for (std::thread& thread : threads) thread.join();
  // No tolerance: the same file decoded again must give the identical value, so any state shared
  // between the streams would show.
  for (int i = 0; i < 2; ++i)
    for (const double loudness : together[i]) EXPECT_EQ(loudness, alone[i]) << streams[i].name;
}

// A square wave at full scale plays above it once encoded (the edges overshoot): its peak is the
// float decode's, as ffmpeg's float decoder makes it, not cut at 1.0.
TEST(PlayedFileTest, AStreamPlayingAboveFullScaleKeepsItsPeak) {
  QTemporaryDir dir;
  const QString source = dir.filePath("square.wav"), mp3 = dir.filePath("square.mp3");
  Sox({"-r", "44100", "-c", "2", source, "synth", "3", "square", "200", "vol", "1.0", "gain", "6"});
  ASSERT_TRUE(EncodeSoundFile(source, mp3, CbrSettings(44100, BE_MP3_MODE_JSTEREO, 192)).result);
  const std::optional<PlayedTrack> played = MeasureFile(mp3);
  ASSERT_TRUE(played);
  const double reference = SamplePeak(DecodeMp3Float(mp3));
  // Guards the test itself: a peak cut at 1.0 would miss a reference above 1.05 by far more than
  // the 0.001 allowed below.
  ASSERT_GT(reference, 1.05);
  EXPECT_NEAR(played->gain.peak, reference, 0.001);
}

TEST(PlayedFileTest, NoMp3IsNoMeasure) {
  QTemporaryDir dir;
  QFile file(dir.filePath("text.mp3"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // No run of this byte can form an MPEG frame sync, which needs eleven set bits in a row.
  file.write(QByteArray(5000, 'x'));
  file.close();
  EXPECT_FALSE(MeasureFile(file.fileName()));
}

}  // namespace
}  // namespace velmo::test
