// A decoder on a thread of its own: the frames reach the reader in their order, a failure in its
// place, a reader that leaves early stops it; an FFmpeg source decoding ahead gives the very
// samples it gives read on one thread, and seeks as exactly.
#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/DecodeAhead.h"
#include "velmo/engine/SourceReaders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace velmo {
namespace {

const FfmpegCalls& Av() {
  const FfmpegCalls* av = Ffmpeg();
  EXPECT_TRUE(av);
  return *av;
}

TEST(DecodeAhead, FramesComeInTheirOrderAndAFailureInItsPlace) {
  const FfmpegCalls& av = Av();
  for (const size_t depth : {size_t(1), size_t(3), size_t(64)}) {
    int made = 0;
    DecodeAhead ahead(av,
                      [&made](AVFrame* frame) {
                        if (made == 20) throw Exception(QStringLiteral("Erreur de lecture"));
                        frame->nb_samples = ++made;
                        return true;
                      },
                      depth);
    AVFrame* frame = av.frameAlloc();
    for (int expected = 1; expected <= 20; ++expected) {
      ASSERT_TRUE(ahead.next(frame));
      EXPECT_EQ(frame->nb_samples, expected) << "depth " << depth;
    }
    try {
      ahead.next(frame);
      ADD_FAILURE() << "the failure is not passed on";
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), "Erreur de lecture");
    }
    av.frameFree(&frame);
  }
}

TEST(DecodeAhead, TheEndIsToldAndAReaderThatLeavesEarlyStopsTheThread) {
  const FfmpegCalls& av = Av();
  {
    int left = 3;
    DecodeAhead ahead(av, [&left](AVFrame*) { return left-- > 0; }, 8);
    AVFrame* frame = av.frameAlloc();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ahead.next(frame));
    EXPECT_FALSE(ahead.next(frame));
    EXPECT_FALSE(ahead.next(frame));
    av.frameFree(&frame);
  }
  // An endless stream, its queue full: the destructor returns.
  std::atomic<int> decoded = 0;
  {
    DecodeAhead ahead(av, [&decoded](AVFrame*) { return ++decoded > 0; }, 4);
    AVFrame* frame = av.frameAlloc();
    EXPECT_TRUE(ahead.next(frame));
    av.frameFree(&frame);
  }
  EXPECT_LE(decoded.load(), 6) << "the decode stays a bounded queue ahead of the reader";
}

std::vector<int16_t> ReadAll(PcmSource& source, bool ahead) {
  if (ahead) source.readAhead();
  std::vector<int16_t> samples, block(size_t(1000 * source.channels()));
  while (const size_t got = source.readFrames(block.data(), 1000))
    samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got * size_t(source.channels())));
  return samples;
}

TEST(DecodeAhead, AnFfmpegSourceGivesTheSameSamplesAndStillSeeksExactly) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("a.wav");
  test::WriteWav(wav, 44100, 2, 3.0);
  for (const QStringList& codec : {QStringList{"-c:a", "aac", "a.m4a"}, QStringList{"-c:a", "alac", "b.m4a"}}) {
    const QString path = dir.filePath(codec.last());
    ASSERT_EQ(test::RunProgram("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav} + codec.mid(0, 2) + QStringList{path}), 0);
    Result<std::unique_ptr<PcmSource>> plain = OpenPcmSource(path, SourceReaderKind::Ffmpeg);
    Result<std::unique_ptr<PcmSource>> ahead = OpenPcmSource(path, SourceReaderKind::Ffmpeg);
    ASSERT_TRUE(plain && ahead);
    const std::vector<int16_t> all = ReadAll(**plain, false);
    EXPECT_GT(all.size(), size_t(2 * 44100 * 2));
    EXPECT_TRUE(ReadAll(**ahead, true) == all) << qPrintable(path);
    if (!(*ahead)->seeksExactly()) continue;
    // A seek after decoding ahead lands on its frame, and reading on may decode ahead again.
    const int64_t at = 50000;
    ASSERT_TRUE((*ahead)->seek(at));
    const std::vector<int16_t> rest = ReadAll(**ahead, true);
    EXPECT_TRUE(rest == std::vector<int16_t>(all.begin() + at * 2, all.end())) << qPrintable(path);
  }
}

}  // namespace
}  // namespace velmo
