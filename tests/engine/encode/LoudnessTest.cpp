// Loudness measured while encoding, on the MP3 as it plays: what libebur128 reads from ffmpeg's own
// gapless decode of the MP3, and close to what it reads from the samples LAME was given (channel
// conversion and downmix as LAME gets them) where encoding changes little.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/Loudness.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ebur128.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <cstring>

namespace velmo::test {
namespace {

// libebur128 run directly over interleaved 16-bit samples: one state for each part, measured
// together.
ReplayGain Reference(const std::vector<std::vector<int16_t>>& parts, int channels, unsigned long rate) {
  std::vector<ebur128_state*> states;
  ReplayGain result;
  for (const std::vector<int16_t>& samples : parts) {
    ebur128_state* state = ebur128_init(unsigned(channels), rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    ebur128_add_frames_short(state, samples.data(), samples.size() / size_t(channels));
    for (int c = 0; c < channels; ++c) {
      double peak = 0;
      ebur128_sample_peak(state, unsigned(c), &peak);
      result.peak = std::max(result.peak, peak);
    }
    states.push_back(state);
  }
  ebur128_loudness_global_multiple(states.data(), states.size(), &result.loudness);
  for (ebur128_state*& state : states) ebur128_destroy(&state);
  return result;
}
ReplayGain Reference(const std::vector<int16_t>& samples, int channels, unsigned long rate) {
  return Reference(std::vector<std::vector<int16_t>>{samples}, channels, rate);
}

// 16-bit samples ffmpeg decodes from a file, through a filter when given.
std::vector<int16_t> Decode(const QString& path, const QStringList& filter) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-i", path} + filter + QStringList{"-f", "s16le", "-"});
  if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(120000)) return {};
  const QByteArray pcm = ffmpeg.readAllStandardOutput();
  std::vector<int16_t> samples(size_t(pcm.size()) / 2);
  std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
  return samples;
}

void Sox(const QStringList& arguments) {
  QByteArray output;
  ASSERT_EQ(RunProgram("sox", QStringList{"-R", "-D", "-n", "-b", "16"} + arguments, &output), 0) << output.constData();
}

// Encodes a sound file with a meter, as an encoding job does.
LoudnessMeter EncodeMeasured(const QString& source, const QString& mp3, const EncoderSettings& settings,
                             MeasureWindow window = {}) {
  LoudnessMeter meter(window);
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return meter;
  const int output = ::open(QFile::encodeName(mp3).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_TRUE(EncodeSndFile(file, output, info, settings, {}, &meter).isCompleted());
  sf_close(file);
  ::close(output);
  beWriteVBRHeader(QFile::encodeName(mp3).constData());
  return meter;
}

struct LoudnessCase {
  const char* name;
  QStringList sox;      // the source after "sox -R -n -b 16"; its file name is "source.wav"
  int32_t mode;         // of the MP3
  QStringList ffmpeg;   // how ffmpeg turns the source into what LAME reads
  double knownLufs;     // NaN: no level known beforehand
};
void PrintTo(const LoudnessCase& c, std::ostream* os) { *os << c.name; }

const QStringList kStereo{"-ac", "2"};
const QStringList kMonoToStereo{"-af", "pan=stereo|c0=c0|c1=c0"};  // the mono channel in both
const QStringList kStereoToMono{"-af", "pan=mono|c0=0.5*c0+0.5*c1"};

std::vector<LoudnessCase> Cases() {
  const double unknown = std::nan("");
  return {
      // ITU-R BS.1770: a 0 dBFS 1 kHz sine in one front channel reads -3.01 LKFS, in both 0.
      {"FullScaleSine1kHzStereo", {"-r", "48000", "-c", "2", "source.wav", "synth", "3", "sine", "1000"},
       BE_MP3_MODE_STEREO, kStereo, 0.0},
      {"Sine1kHzMinus20Stereo",
       {"-r", "44100", "-c", "2", "source.wav", "synth", "3", "sine", "1000", "vol", "0.1"},
       BE_MP3_MODE_JSTEREO, kStereo, -20.0},
      {"NoiseLoud", {"-r", "44100", "-c", "2", "source.wav", "synth", "3", "whitenoise", "vol", "0.5"},
       BE_MP3_MODE_STEREO, kStereo, unknown},
      {"NoiseMedium", {"-r", "44100", "-c", "2", "source.wav", "synth", "3", "whitenoise", "vol", "0.1"},
       BE_MP3_MODE_JSTEREO, kStereo, unknown},
      {"NoiseQuiet", {"-r", "44100", "-c", "2", "source.wav", "synth", "3", "pinknoise", "vol", "0.02"},
       BE_MP3_MODE_STEREO, kStereo, unknown},
      {"MonoSourceInStereo", {"-r", "44100", "-c", "1", "source.wav", "synth", "3", "pinknoise", "vol", "0.3"},
       BE_MP3_MODE_STEREO, kMonoToStereo, unknown},
      {"MonoSourceInMono", {"-r", "44100", "-c", "1", "source.wav", "synth", "3", "pinknoise", "vol", "0.3"},
       BE_MP3_MODE_MONO, {}, unknown},
      {"StereoSourceInMono", {"-r", "44100", "-c", "2", "source.wav", "synth", "3", "pinknoise", "vol", "0.3"},
       BE_MP3_MODE_MONO, kStereoToMono, unknown},
      {"FiveOneInStereo",
       {"-r", "48000", "-c", "6", "source.wav", "synth", "3", "sine", "300", "sine", "500", "pinknoise",
        "sine", "60", "whitenoise", "sine", "700", "vol", "0.3"},
       BE_MP3_MODE_STEREO, kStereo, unknown},
      {"FiveOneInMono",
       {"-r", "48000", "-c", "6", "source.wav", "synth", "3", "sine", "300", "sine", "500", "pinknoise",
        "sine", "60", "whitenoise", "sine", "700", "vol", "0.3"},
       BE_MP3_MODE_MONO, {"-ac", "1"}, unknown},
  };
}

class LoudnessTest : public testing::TestWithParam<LoudnessCase> {};

TEST_P(LoudnessTest, MeterReadsWhatLibebur128ReadsFromTheMp3AsFfmpegPlaysIt) {
  const LoudnessCase& c = GetParam();
  QTemporaryDir dir;
  QStringList sox = c.sox;
  sox.replace(sox.indexOf("source.wav"), dir.filePath("source.wav"));
  Sox(sox);
  const QString source = dir.filePath("source.wav"), mp3 = dir.filePath("out.mp3");
  SF_INFO info{};
  sf_close(sf_open(QFile::encodeName(source).constData(), SFM_READ, &info));
  const int channels = ChannelsForMode(c.mode);

  const LoudnessMeter meter = EncodeMeasured(source, mp3, CbrSettings(uint32_t(info.samplerate), c.mode, 192));
  const ReplayGain measured = MeasureTrack({&meter});
  ASSERT_TRUE(measured.hasGain());

  // What a player hears: ffmpeg decodes in floating point, this meter from libmp3lame's 16 bits.
  const ReplayGain played = Reference(DecodeMp3(mp3, channels), channels, info.samplerate);
  EXPECT_NEAR(measured.loudness, played.loudness, 0.02);
  EXPECT_NEAR(measured.peak, played.peak, 0.002);
  EXPECT_NEAR(measured.gain(), -18.0 - played.loudness, 0.02);

  // Near the samples LAME was given: a channel counted wrong would be 3 dB off. LAME's encode of a
  // pure tone plays 0.26 dB below it; noise loses its top octave to the low-pass.
  const ReplayGain given = Reference(Decode(source, c.ffmpeg), channels, info.samplerate);
  EXPECT_NEAR(measured.loudness, given.loudness, 1.5);
  if (!std::isnan(c.knownLufs)) {
    EXPECT_NEAR(measured.loudness, c.knownLufs, 0.3);
  }
  ExpectValidMp3(mp3);
}

INSTANTIATE_TEST_SUITE_P(Sources, LoudnessTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

QString Noise(const QTemporaryDir& dir, const QString& name, const char* level, const char* seconds = "3") {
  const QString path = dir.filePath(name);
  Sox({"-r", "44100", "-c", "2", path, "synth", seconds, "pinknoise", "vol", level});
  return path;
}

TEST(LoudnessMeterTest, MeasuringLeavesTheMp3ByteForByteTheSame) {
  QTemporaryDir dir;
  const QString source = Noise(dir, "source.wav", "0.3");
  for (const EncoderSettings& settings : {CbrSettings(44100, BE_MP3_MODE_JSTEREO), VbrSettings(44100, 2),
                                          CbrSettings(44100, BE_MP3_MODE_MONO, 96)}) {
    const QString plain = dir.filePath("plain.mp3"), measured = dir.filePath("measured.mp3");
    EncodeSoundFile(source, plain, settings);
    EncodeMeasured(source, measured, settings);
    QFile a(plain), b(measured);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
  }
}

// The WMA conversion's path: raw samples behind a WAV header, read by EncodePcmFile.
TEST(LoudnessMeterTest, PcmFileIsMeasuredAsTheSoundFileIs) {
  QTemporaryDir dir;
  const QString pcm = dir.filePath("input.pcm");
  WritePcmInput(pcm, 1, 44100, 3 * 44100);
  const int input = ::open(QFile::encodeName(pcm).constData(), O_RDONLY);
  const QString mp3 = dir.filePath("out.mp3"), plainMp3 = dir.filePath("plain.mp3");
  const int output = ::open(QFile::encodeName(mp3).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  LoudnessMeter meter;
  ASSERT_TRUE(EncodePcmFile(input, output, CbrSettings(44100, BE_MP3_MODE_STEREO), {}, &meter).isCompleted());
  ::close(output);
  const int plain = ::open(QFile::encodeName(plainMp3).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(EncodePcmFile(input, plain, CbrSettings(44100, BE_MP3_MODE_STEREO), {}).isCompleted());
  ::close(plain);
  ::close(input);

  QFile a(mp3), b(plainMp3);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  const ReplayGain measured = MeasureTrack({&meter});
  // The mono samples play in both channels of the stereo MP3, trimmed as its tag says.
  ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
  const ReplayGain reference = Reference(DecodeMp3(mp3, 2), 2, 44100);
  EXPECT_NEAR(measured.loudness, reference.loudness, 0.02);
  EXPECT_NEAR(measured.peak, reference.peak, 0.002);
}

// One loudness over all the album's samples, as if its tracks were played one after the other.
TEST(LoudnessMeterTest, AlbumIsMeasuredOverAllItsTracksTogether) {
  QTemporaryDir dir;
  std::vector<LoudnessMeter> meters;
  std::vector<std::vector<int16_t>> decoded;
  std::vector<double> trackGains;
  double loudestPeak = 0;
  for (const char* level : {"0.05", "0.2", "0.6"}) {
    const QString source = Noise(dir, QStringLiteral("track%1.wav").arg(meters.size()), level);
    const QString mp3 = dir.filePath("out.mp3");
    meters.push_back(EncodeMeasured(source, mp3, CbrSettings(44100)));
    decoded.push_back(DecodeMp3(mp3, 2));
    const ReplayGain track = MeasureTrack({&meters.back()});
    trackGains.push_back(track.gain());
    loudestPeak = std::max(loudestPeak, track.peak);
  }
  const ReplayGain album = MeasureAlbum({&meters[0], &meters[1], &meters[2]});
  const ReplayGain reference = Reference(decoded, 2, 44100);
  EXPECT_NEAR(album.loudness, reference.loudness, 0.02);
  EXPECT_NEAR(album.peak, reference.peak, 0.002);
  EXPECT_EQ(album.peak, loudestPeak);
  // Not the mean of the tracks' gains: the loud track weighs most.
  EXPECT_GT(std::abs(album.gain() - (trackGains[0] + trackGains[1] + trackGains[2]) / 3), 1.0);
  EXPECT_GT(trackGains[0] - trackGains[2], 15.0);
}

// A track encoded in two pieces that overlap: each piece counts only its own frames, and the two
// together read as the whole. The overlap holds a loud burst that would weigh twice if counted twice.
TEST(LoudnessMeterTest, PiecesOfOneTrackCountEachFrameOnce) {
  QTemporaryDir dir;
  const QString base = Noise(dir, "base.wav", "0.4", "2"), loud = Noise(dir, "loud.wav", "0.9", "1");
  const QString whole = dir.filePath("whole.wav");
  QByteArray output;
  ASSERT_EQ(RunProgram("sox", {base, loud, base, whole}, &output), 0) << output.constData();
  // Frames [0, 3 s) and [2 s, 5 s) of the 5 s track: the burst (2 s to 3 s) is in both; the first
  // piece owns the frames up to 2.5 s, the second those after. Boundaries off the 100 ms grid.
  constexpr uint64_t kRate = 44100;
  const QString first = dir.filePath("first.wav"), second = dir.filePath("second.wav");
  ASSERT_EQ(RunProgram("sox", {whole, first, "trim", "0s", QString::number(3 * kRate) + "s"}), 0);
  ASSERT_EQ(RunProgram("sox", {whole, second, "trim", QString::number(2 * kRate) + "s"}), 0);

  const uint64_t boundary = 5 * kRate / 2 + 123;
  const MeasureWindow windowA = PieceWindow(0, 0, boundary, kRate), windowB = PieceWindow(2 * kRate, boundary, 5 * kRate, kRate);
  const QString mp3A = dir.filePath("a.mp3"), mp3B = dir.filePath("b.mp3");
  const LoudnessMeter a = EncodeMeasured(first, mp3A, CbrSettings(kRate), windowA);
  const LoudnessMeter b = EncodeMeasured(second, mp3B, CbrSettings(kRate), windowB);
  const ReplayGain pieces = MeasureTrack({&a, &b});
  // Each piece's MP3 as played, cut to its window.
  const auto cut = [](const std::vector<int16_t>& samples, MeasureWindow window) {
    const size_t from = std::min(samples.size(), size_t(2 * window.firstFrame));
    const size_t to = std::min(samples.size(), from + size_t(2 * std::min<uint64_t>(window.frameCount, samples.size())));
    return std::vector<int16_t>(samples.begin() + ptrdiff_t(from), samples.begin() + ptrdiff_t(to));
  };
  const ReplayGain reference = Reference({cut(DecodeMp3(mp3A, 2), windowA), cut(DecodeMp3(mp3B, 2), windowB)}, 2, kRate);
  EXPECT_NEAR(pieces.loudness, reference.loudness, 0.02);
  EXPECT_NEAR(pieces.peak, reference.peak, 0.002);
  // Counted twice, the burst would weigh more than the whole measured once.
  const ReplayGain twice = Reference({DecodeMp3(mp3A, 2), DecodeMp3(mp3B, 2)}, 2, kRate);
  EXPECT_GT(twice.loudness - pieces.loudness, 0.2);
}

TEST(LoudnessMeterTest, SilenceHasNoGain) {
  QTemporaryDir dir;
  const QString source = dir.filePath("silence.wav");
  Sox({"-r", "44100", "-c", "2", source, "trim", "0", "2"});
  const LoudnessMeter meter = EncodeMeasured(source, dir.filePath("out.mp3"), CbrSettings(44100));
  const ReplayGain silence = MeasureTrack({&meter});
  EXPECT_FALSE(silence.hasGain());
  EXPECT_EQ(silence.peak, 0.0);
  EXPECT_FALSE(MeasureTrack({}).hasGain());
}

}  // namespace
}  // namespace velmo::test
