// libsndfile's reader through the source interface: what it says of a file before it is read,
// and the frames it yields from where it was sought.
#include "tests/support/TestSupport.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <vector>

namespace velmo {
namespace {

std::unique_ptr<PcmSource> Open(const QString& path) {
  Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, SourceReaderKind::SoundFile);
  EXPECT_TRUE(source) << source.reason().toStdString();
  return source ? std::move(*source) : nullptr;
}

// Every frame of the source, read from its start in small reads.
std::vector<int16_t> AllFrames(const QString& path, int channels, int64_t frames) {
  std::vector<int16_t> samples(size_t(frames * channels));
  const std::unique_ptr<PcmSource> source = Open(path);
  size_t done = 0;
  while (source && done < size_t(frames)) {
    const size_t got = source->readFrames(samples.data() + done * channels, 100);
    if (got == 0) break;
    done += got;
  }
  EXPECT_EQ(done, size_t(frames));
  return samples;
}

TEST(SoundFileSource, TellsLengthRateChannelsBytesAndTheFileItOpened) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tone.wav");
  test::WriteWav(path, 22050, 2, 0.5);
  const std::unique_ptr<PcmSource> source = Open(path);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->frames(), 11025);
  EXPECT_EQ(source->sampleRate(), 22050);
  EXPECT_EQ(source->channels(), 2);
  EXPECT_EQ(source->pcmBytes(), 11025u * 2 * 2);
  EXPECT_EQ(source->tagFile(), path);
  ASSERT_TRUE(source->identity().has_value());
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
  EXPECT_EQ(source->identity()->inode, status.st_ino);
  EXPECT_EQ(source->identity()->size, status.st_size);
}

TEST(SoundFileSource, SeeksExactlyInPcmAndFloatDataButNotInVorbis) {
  QTemporaryDir dir;
  const struct {
    const char* file;
    int format;
    bool exact;
  } cases[] = {{"pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
               {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, true},
               {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.file);
    test::WriteSoundFile(path, c.format, 44100, 1, 0.2);
    const std::unique_ptr<PcmSource> source = Open(path);
    ASSERT_TRUE(source) << c.file;
    EXPECT_EQ(source->seeksExactly(), c.exact) << c.file;
  }
}

// Float data goes through a conversion buffer of a few thousand frames: one read of many more
// frames than that still yields every one of them, each the sample small reads give there.
TEST(SoundFileSource, ReadsTheFramesFromWhereItWasSoughtInReadsOfAnySize) {
  QTemporaryDir dir;
  const struct {
    const char* file;
    int format;
  } cases[] = {{"pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = dir.filePath(c.file);
    test::WriteSoundFile(path, c.format, 8000, 2, 2.5);  // 20000 frames
    const std::vector<int16_t> all = AllFrames(path, 2, 20000);
    const std::unique_ptr<PcmSource> source = Open(path);
    ASSERT_TRUE(source);
    const int64_t from = 1234;
    ASSERT_TRUE(source->seek(from));
    std::vector<int16_t> read(2 * 20000, 0);
    EXPECT_EQ(source->readFrames(read.data(), 20000), size_t(20000 - from)) << "fewer only where the data ends";
    EXPECT_TRUE(std::equal(all.begin() + 2 * from, all.end(), read.begin()));
  }
}

TEST(SoundFileSource, AFileLibsndfileCannotOpenFailsWithItsReason) {
  QTemporaryDir dir;
  const QString path = dir.filePath("text.wav");
  QFile text(path);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("This is no sound file.\n");
  text.close();
  const Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, SourceReaderKind::SoundFile);
  ASSERT_FALSE(source);
  EXPECT_FALSE(source.reason().isEmpty());
  EXPECT_FALSE(source.reason().contains(path)) << "the caller names the file";
}

}  // namespace
}  // namespace velmo
