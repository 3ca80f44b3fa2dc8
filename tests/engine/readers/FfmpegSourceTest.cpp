// FFmpeg's reader behind the source interface, on files FFmpeg's own encoders make here from WAVs
// libsndfile writes: what the registry sends to it, what it tells of each, and the samples it yields.
#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/PcmRange.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace velmo {
namespace {

// Makes dst from src with ffmpeg and the given codec options.
void Convert(const QString& src, const QString& dst, const QStringList& options) {
  QByteArray output;
  ASSERT_EQ(test::RunProgram("ffmpeg", QStringList{"-v", "error", "-y", "-i", src} + options + QStringList{dst}, &output),
            0)
      << output.constData();
}

std::unique_ptr<PcmSource> Open(const QString& path, SourceReaderKind kind) {
  Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, kind);
  EXPECT_TRUE(source) << qPrintable(path) << ": " << qPrintable(source.reason());
  return source ? std::move(*source) : nullptr;
}

// Every frame a source yields from its start, in reads of an odd size.
std::vector<int16_t> AllFrames(PcmSource& source) {
  std::vector<int16_t> samples;
  std::vector<int16_t> block(size_t(777 * source.channels()));
  while (const size_t got = source.readFrames(block.data(), 777))
    samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got * size_t(source.channels())));
  return samples;
}

// The frames `ffmpeg -i path -f s32le -` decodes.
int64_t FfmpegDecodedFrames(const QString& path, int channels) {
  QByteArray output;
  EXPECT_EQ(test::RunProgram("ffmpeg", {"-v", "quiet", "-i", path, "-f", "s32le", "-"}, &output), 0);
  return output.size() / (4 * channels);
}

struct FormatCase {
  const char* name;
  const char* file;
  QStringList options;  // ffmpeg's, after the input
  int wavFormat;        // libsndfile's subtype of the WAV it is made from
  int rate;
  int channels;
  bool lossless;
  bool seeksExactly = false;  // a lossless codec without priming, stamped in samples
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FfmpegSourceTest : public testing::TestWithParam<FormatCase> {
 protected:
  QTemporaryDir dir_;
};

TEST_P(FfmpegSourceTest, ReadsWhatLibsndfileDoesNotWithItsRateChannelsAndSamples) {
  const FormatCase& c = GetParam();
  const QString wav = dir_.filePath("source.wav"), path = dir_.filePath(c.file);
  test::WriteSoundFile(wav, SF_FORMAT_WAV | c.wavFormat, c.rate, c.channels, 1.3);
  Convert(wav, path, c.options);

  ASSERT_EQ(ChooseSourceReader(path, false), SourceReaderKind::Ffmpeg);
  const std::unique_ptr<PcmSource> source = Open(path, SourceReaderKind::Ffmpeg);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->sampleRate(), c.rate);
  EXPECT_EQ(source->channels(), c.channels);
  EXPECT_EQ(source->seeksExactly(), c.seeksExactly) << c.name;
  ASSERT_TRUE(source->identity());
  const std::vector<int16_t> samples = AllFrames(*source);
  const int64_t frames = int64_t(samples.size()) / c.channels;
  // The container's figure is close to what decodes: progress is shown against it.
  EXPECT_NEAR(double(source->frames()), double(frames), 0.05 * c.rate) << c.name;
  // Streams stamped in samples count them exactly: the figure is the decode's own.
  EXPECT_EQ(source->lengthExact(), c.seeksExactly) << c.name;
  if (source->lengthExact()) EXPECT_EQ(source->frames(), frames) << c.name;
  if (c.lossless) {
    // The very samples libsndfile reads from the WAV, 24-bit and float data included.
    const std::unique_ptr<PcmSource> original = Open(wav, SourceReaderKind::SoundFile);
    ASSERT_TRUE(original);
    EXPECT_TRUE(AllFrames(*original) == samples) << c.name;
  } else {
    // FFmpeg's own decode, its delay and padding removed.
    EXPECT_EQ(frames, FfmpegDecodedFrames(path, c.channels)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FfmpegSourceTest,
    testing::Values(
        FormatCase{"Alac", "a.m4a", {"-c:a", "alac"}, SF_FORMAT_PCM_16, 44100, 2, true, true},
        FormatCase{"Alac24", "a.m4a", {"-c:a", "alac"}, SF_FORMAT_PCM_24, 48000, 2, true, true},
        FormatCase{"AlacInCaf", "a.caf", {"-c:a", "alac", "-f", "caf"}, SF_FORMAT_PCM_16, 44100, 2, true},
        FormatCase{"AlacInCaf24", "a.caf", {"-c:a", "alac", "-f", "caf"}, SF_FORMAT_PCM_24, 44100, 2, true},
        FormatCase{"WavPack", "a.wv", {"-c:a", "wavpack"}, SF_FORMAT_PCM_16, 44100, 1, true, true},
        FormatCase{"WavPackFloat", "a.wv", {"-c:a", "wavpack"}, SF_FORMAT_FLOAT, 44100, 2, true, true},
        FormatCase{"Tta", "a.tta", {"-c:a", "tta"}, SF_FORMAT_PCM_24, 96000, 2, true, true},
        FormatCase{"FlacInMatroska", "a.mka", {"-c:a", "flac"}, SF_FORMAT_PCM_16, 32000, 6, true},
        FormatCase{"Aac", "a.m4a", {"-c:a", "aac", "-b:a", "96k"}, SF_FORMAT_PCM_16, 44100, 2, false},
        FormatCase{"OpusInMatroska", "a.mka", {"-c:a", "libopus"}, SF_FORMAT_PCM_16, 48000, 2, false},
        FormatCase{"VorbisInWebm", "a.webm", {"-c:a", "libvorbis"}, SF_FORMAT_PCM_16, 44100, 2, false},
        FormatCase{"Mp2", "a.mp2", {"-c:a", "mp2"}, SF_FORMAT_PCM_16, 48000, 2, false},
        FormatCase{"Ac3", "a.ac3", {"-c:a", "ac3"}, SF_FORMAT_PCM_16, 48000, 6, false}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The samples libsndfile reads from a WAV at frame `from`, up to `count` frames of them.
std::vector<int16_t> WavFramesAt(const QString& wav, int64_t from, size_t count) {
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
  EXPECT_TRUE(file);
  if (!file) return {};
  std::vector<int16_t> samples(count * size_t(info.channels));
  EXPECT_EQ(sf_seek(file, from, SEEK_SET), from);
  samples.resize(size_t(sf_readf_short(file, samples.data(), sf_count_t(count))) * size_t(info.channels));
  sf_close(file);
  return samples;
}

// A seek lands on the very frame asked for, on either side of the codec's frame boundaries (ALAC's
// are 4096 frames apart), forward and back: the frames read from there are the WAV's.
TEST(FfmpegSource, SeeksToTheExactFrameInLosslessStreamsStampedInSamples) {
  const struct {
    const char* file;
    QStringList options;
  } cases[] = {
      {"a.m4a", {"-c:a", "alac"}},
      {"a.wv", {"-c:a", "wavpack"}},
      {"a.tta", {"-c:a", "tta"}},
  };
  QTemporaryDir dir;
  const QString wav = dir.filePath("source.wav");
  constexpr int kRate = 44100;
  constexpr int64_t kFrames = 3 * kRate;
  test::WriteSoundFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, double(kFrames) / kRate);
  const int64_t targets[] = {0, 1, 4095, 4096, 4097, kFrames / 2, kFrames - 1};
  constexpr size_t kRead = 5000;
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.file);
    Convert(wav, path, c.options);
    const std::unique_ptr<PcmSource> source = Open(path, SourceReaderKind::Ffmpeg);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->seeksExactly()) << c.file;
    // Pieces of it are planned on its count: it is the count that decodes.
    EXPECT_EQ(source->frames(), kFrames) << c.file;
    std::vector<int64_t> order(std::begin(targets), std::end(targets));
    order.insert(order.end(), std::rbegin(targets), std::rend(targets));
    for (const int64_t at : order) {
      ASSERT_TRUE(source->seek(at)) << c.file << " at " << at;
      std::vector<int16_t> samples(kRead * 2);
      samples.resize(source->readFrames(samples.data(), kRead) * 2);
      EXPECT_TRUE(samples == WavFramesAt(wav, at, kRead)) << c.file << " at " << at;
    }
  }
}

// A track of a disc image FFmpeg reads starts where its sheet says, found by a seek rather than by
// decoding the tracks before it.
TEST(FfmpegSource, ATrackOfAWavPackImageIsItsFramesOfTheImage) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("image.wav"), image = dir.filePath("image.wv");
  test::WriteSoundFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4.0);
  Convert(wav, image, {"-c:a", "wavpack"});
  CueTrackJob track;
  track.firstFrame = 588 * 137;  // 1.83 s: a CD frame inside one of the codec's blocks
  track.endFrame = track.firstFrame + 588 * 75;
  const Result<std::unique_ptr<PcmSource>> opened = OpenSourceOrTrack(image, SourceReaderKind::Ffmpeg, track);
  ASSERT_TRUE(opened) << qPrintable(opened.reason());
  EXPECT_TRUE((*opened)->seeksExactly());
  EXPECT_TRUE(AllFrames(**opened) == WavFramesAt(wav, track.firstFrame, size_t(*track.endFrame - track.firstFrame)));
}

TEST(FfmpegSource, TheContentDecidesNotTheName) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("a.wav");
  test::WriteWav(wav, 44100, 2, 0.5);
  const struct {
    const char* file;
    QStringList options;
    SourceReaderKind expected;
  } cases[] = {
      {"mp4.flac", {"-c:a", "alac", "-f", "mp4"}, SourceReaderKind::Ffmpeg},
      {"wav.m4a", {"-c:a", "pcm_s16le", "-f", "wav"}, SourceReaderKind::SoundFile},
      {"flac.wv", {"-c:a", "flac", "-f", "flac"}, SourceReaderKind::SoundFile},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.file);
    Convert(wav, path, c.options);
    EXPECT_EQ(ChooseSourceReader(path, false), c.expected) << c.file;
    EXPECT_TRUE(OpenPcmSource(path, c.expected)) << c.file;
  }
}

// The times a file is opened (by anyone) while `action` runs, as the kernel counts them. Reads and
// closes are watched too: inotify folds an event into the same one unread before it.
template <typename Action>
int OpensDuring(const QString& path, Action action) {
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watcher, 0);
  EXPECT_GE(::inotify_add_watch(watcher, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
  action();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;)
    for (char* at = events; at < events + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
      opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) != 0;
  ::close(watcher);
  return opens;
}

// After its encode a source is looked at once more, to see it whole: FFmpeg's opening of a file
// (its probe reads and the stream info it decodes) is then done once, as choosing its reader does.
TEST(FfmpegSource, LookingAtASourceAgainOpensItNoMoreThanChoosingItsReader) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("a.wav"), wv = dir.filePath("a.wv");
  test::WriteWav(wav, 44100, 2, 0.5);
  Convert(wav, wv, {"-c:a", "wavpack"});
  const std::optional<SourceIdentity> opened = IdentityOfPath(wv);
  ASSERT_TRUE(opened);
  const int choosing = OpensDuring(wv, [&] { EXPECT_EQ(ChooseSource(wv, false).kind, SourceReaderKind::Ffmpeg); });
  Result<Completeness> shown = Failure(QString());
  const int lookingAgain = OpensDuring(wv, [&] { shown = CompletenessOfSource(wv, *opened); });
  ASSERT_TRUE(shown) << qPrintable(shown.reason());
  EXPECT_EQ(*shown, Completeness::Unchecked);
  EXPECT_EQ(lookingAgain, choosing);
}

TEST(FfmpegSource, ADamagedSourceFailsWithAReasonAndWhatIsNoAudioIsToldApart) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("a.wav"), m4a = dir.filePath("a.m4a");
  test::WriteWav(wav, 44100, 2, 1.0);
  Convert(wav, m4a, {"-c:a", "aac"});
  // The first bytes of an MP4 without the rest: what looks like audio and cannot be read.
  QFile file(m4a);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.resize(200));
  file.close();
  const Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(m4a, SourceReaderKind::Ffmpeg);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(opened.reason().isEmpty());
  EXPECT_FALSE(IsNotAudio(m4a, false));

  // One whose index comes first and whose audio is cut halfway: it opens, and its reading fails where
  // the audio ends, as a cut lossless source's does, rather than end early as if that were all.
  const QString cut = dir.filePath("cut.m4a");
  Convert(wav, cut, {"-c:a", "aac", "-movflags", "+faststart"});
  QFile cutFile(cut);
  ASSERT_TRUE(cutFile.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cutFile.resize(cutFile.size() / 2));
  cutFile.close();
  const std::unique_ptr<PcmSource> source = Open(cut, SourceReaderKind::Ffmpeg);
  ASSERT_TRUE(source);
  EXPECT_THROW(AllFrames(*source), Exception);

  const QString jpeg = dir.filePath("cover.jpg"), text = dir.filePath("notes.txt");
  Convert(wav, dir.filePath("wave.png"), {"-filter_complex", "showwavespic=s=64x64", "-frames:v", "1"});
  ASSERT_TRUE(QFile::rename(dir.filePath("wave.png"), jpeg));
  QFile notes(text);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("track list\n");
  notes.close();
  EXPECT_TRUE(IsNotAudio(jpeg, false));
  EXPECT_TRUE(IsNotAudio(text, false));
  EXPECT_FALSE(IsNotAudio(wav, false));
}

// A DSF file (DSD64 stereo) as its layout is published: ffmpeg reads DSD but writes none, so the
// test writes one. Its bits are DSD's idle pattern, which decodes to near silence.
QByteArray DsfFile(int channels, int bytesPerChannel) {
  constexpr int kBlock = 4096;  // bytes per channel in each block, the only size writers use
  const int blocks = (bytesPerChannel + kBlock - 1) / kBlock;
  QByteArray file;
  const auto u32 = [&file](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u64 = [&file](uint64_t v) { file.append(reinterpret_cast<const char*>(&v), 8); };
  const uint64_t dataSize = 12 + uint64_t(blocks) * kBlock * uint64_t(channels);
  file.append("DSD ");
  u64(28), u64(28 + 52 + dataSize), u64(0);
  file.append("fmt ");
  u64(52), u32(1), u32(0), u32(channels == 2 ? 2 : 1), u32(uint32_t(channels)), u32(2822400), u32(1);
  u64(uint64_t(bytesPerChannel) * 8), u32(kBlock), u32(0);
  file.append("data");
  u64(dataSize);
  file.append(QByteArray(blocks * kBlock * channels, char(0x69)));
  return file;
}

TEST(FfmpegSource, DsdIsReadAsPcmAtAnEighthOfItsBitRate) {
  QTemporaryDir dir;
  const QString path = dir.filePath("idle.dsf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(DsfFile(2, 176400));  // half a second of 2.8224 MHz bits
  file.close();
  ASSERT_EQ(ChooseSourceReader(path, false), SourceReaderKind::Ffmpeg);
  const std::unique_ptr<PcmSource> source = Open(path, SourceReaderKind::Ffmpeg);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->sampleRate(), 352800);
  EXPECT_EQ(source->channels(), 2);
  const std::vector<int16_t> samples = AllFrames(*source);
  EXPECT_EQ(int64_t(samples.size()) / 2, FfmpegDecodedFrames(path, 2));
  EXPECT_NEAR(double(samples.size()) / 2 / 352800, 0.5, 0.02);
  EXPECT_EQ(CodingOfSource(*source), SourceCoding::Lossless) << "a DSD master is no lossy generation";
}

}  // namespace
}  // namespace velmo
