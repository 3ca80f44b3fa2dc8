// Which reader the registry gives a source: by its content first, by its name only when the
// content tells nothing; and which names a scan takes.
#include "tests/support/TestSupport.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <utility>
#include <vector>

namespace velmo {
namespace {

// The first bytes of every ASF file: its header object's GUID. The registry looks no further.
const QByteArray kAsfHead = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C") + QByteArray(64, '\x01');

enum class Content { Wav, Asf, Text, Nothing, Fifo };

struct ChoiceCase {
  const char* name;
  const char* file;
  Content content;
  bool wmaAvailable;
  SourceReaderKind expected;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseSourceReaderTest : public testing::TestWithParam<ChoiceCase> {};

void Make(const QString& path, Content content) {
  switch (content) {
    case Content::Wav:
      test::WriteWav(path, 8000, 1, 0.1);
      return;
    case Content::Asf:
    case Content::Text: {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(content == Content::Asf ? kAsfHead : QByteArray("This is no sound file.\n"));
      return;
    }
    case Content::Fifo:
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      return;
    case Content::Nothing:
      return;
  }
}

TEST_P(ChooseSourceReaderTest, ContentDecidesAndTheNameOnlyHints) {
  const ChoiceCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(c.file);
  Make(path, c.content);
  EXPECT_EQ(ChooseSourceReader(path, c.wmaAvailable), c.expected);
}

using K = SourceReaderKind;
INSTANTIATE_TEST_SUITE_P(
    Sources, ChooseSourceReaderTest,
    testing::Values(
        ChoiceCase{"WavNamedWav", "a.wav", Content::Wav, true, K::SoundFile},
        ChoiceCase{"WavNamedWmaGoesToLibsndfile", "a.wma", Content::Wav, true, K::SoundFile},
        ChoiceCase{"AsfNamedWmaInCapitals", "A.WMA", Content::Asf, true, K::Wma},
        ChoiceCase{"AsfNamedWavGoesToTheWmaReader", "a.wav", Content::Asf, true, K::Wma},
        ChoiceCase{"AsfWithoutAWmaReaderIsLibsndfilesToRefuse", "a.wma", Content::Asf, false, K::SoundFile},
        ChoiceCase{"TextNamedWmaIsTheWmaReadersToRefuse", "a.wma", Content::Text, true, K::Wma},
        ChoiceCase{"TextNamedWavIsLibsndfilesToRefuse", "a.wav", Content::Text, true, K::SoundFile},
        ChoiceCase{"MissingWmaGoesByItsName", "gone.wma", Content::Nothing, true, K::Wma},
        ChoiceCase{"MissingWavGoesByItsName", "gone.wav", Content::Nothing, true, K::SoundFile},
        ChoiceCase{"FifoNamedWmaIsNotWaitedOn", "pipe.wma", Content::Fifo, true, K::Wma},
        ChoiceCase{"FifoNamedWavIsNotWaitedOn", "pipe.wav", Content::Fifo, true, K::SoundFile}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(MayNeedWmaReader, AnAsfContentOrAWmaNameMayAndAWavDoesNot) {
  QTemporaryDir dir;
  const struct {
    const char* file;
    Content content;
    bool may;
  } cases[] = {{"a.wav", Content::Wav, false}, {"b.WMA", Content::Wav, true}, {"c.dat", Content::Asf, true},
               {"gone.wma", Content::Nothing, true}, {"gone.flac", Content::Nothing, false}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.file);
    Make(path, c.content);
    EXPECT_EQ(MayNeedWmaReader(path), c.may) << c.file;
  }
}

TEST(ScanTakes, TheWmaNamesOnlyWhenTheWmaReaderIsAvailableAndExtensionsInAnyCase) {
  const struct {
    const char* name;
    bool withWma, withoutWma;
  } cases[] = {{"a.wav", true, true},   {"B.WAV", true, true},     {"c.FlAc", true, true}, {"d.wma", true, false},
               {"E.WMA", true, false},  {"f.mp3", false, false},   {"wav", false, false},  {"g.wav.txt", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ScanTakes(c.name, true), c.withWma) << c.name;
    EXPECT_EQ(ScanTakes(c.name, false), c.withoutWma) << c.name;
  }
}

// The source FFmpeg's reader opened to choose it is the one read afterwards: a file renamed over
// the name in between is not opened in its place (nor is the first opened twice).
TEST(ChooseSource, TheSourceTheChoiceOpenedIsTheOneRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.m4a"), other = dir.filePath("b.m4a");
  for (const auto& [name, rate] : {std::pair{path, 44100}, std::pair{other, 22050}}) {
    const QString wav = dir.filePath("w.wav");
    test::WriteWav(wav, rate, 2, 0.5);
    ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "alac", name}), 0);
  }
  SourceChoice choice = ChooseSource(path, false);
  ASSERT_EQ(choice.kind, SourceReaderKind::Ffmpeg);
  ASSERT_TRUE(choice.opened);
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
  const Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, std::move(choice));
  ASSERT_TRUE(source) << qPrintable(source.reason());
  EXPECT_EQ((*source)->sampleRate(), 44100);
  // A choice that opened nothing opens the file there now.
  const Result<std::unique_ptr<PcmSource>> now = OpenPcmSource(path, SourceChoice{SourceReaderKind::Ffmpeg, nullptr});
  ASSERT_TRUE(now);
  EXPECT_EQ((*now)->sampleRate(), 22050);
}

// A chained Ogg file, links of one codec one after another (files joined end to end), is read
// whole by the reader its content goes to: libsndfile would end it with its first link. A file of
// one link stays libsndfile's.
TEST(ChooseSource, AChainedOggIsReadToTheEndOfItsLastLink) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    const char* codec;
    int rate;
  } codecs[] = {{"vorbis.ogg", "libvorbis", 44100}, {"opus.opus", "libopus", 48000}};
  const auto link = [&dir](const char* codec, int rate, double seconds, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                          QStringLiteral("sine=f=440:r=%1:d=%2").arg(rate).arg(seconds), "-ac", "2",
                                          "-c:a", QString::fromLatin1(codec), path}),
              0);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  };
  const auto framesRead = [](const QString& path) -> int64_t {
    const Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, ChooseSource(path, false));
    EXPECT_TRUE(source) << qPrintable(source.reason());
    if (!source) return -1;
    std::vector<int16_t> buffer(4096 * size_t((*source)->channels()));
    int64_t frames = 0;
    for (size_t got; (got = (*source)->readFrames(buffer.data(), 4096)) > 0;) frames += int64_t(got);
    return frames;
  };
  for (const auto& c : codecs) {
    const QString single = dir.filePath(QStringLiteral("single-") + c.name);
    const QByteArray first = link(c.codec, c.rate, 4, QStringLiteral("single-") + c.name);
    const QString chained = dir.filePath(QStringLiteral("chained-") + c.name);
    QFile file(chained);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(first + link(c.codec, c.rate, 3, QStringLiteral("second-") + c.name));
    file.close();
    EXPECT_EQ(ChooseSourceReader(single, false), SourceReaderKind::SoundFile) << c.name;
    // Each link's own priming and padding are taken off: within a frame of the seconds put in.
    EXPECT_NEAR(double(framesRead(single)), 4.0 * c.rate, 2048) << c.name;
    EXPECT_NEAR(double(framesRead(chained)), 7.0 * c.rate, 2048) << c.name;
  }
}

}  // namespace
}  // namespace velmo
