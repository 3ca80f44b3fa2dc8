// ProbeSoundFile on real files; the message goes through the prompts.
#include "tests/support/TestSupport.h"
#include "velmo/engine/Probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <cstring>

namespace velmo {
namespace {

// The rate and channel count serve twice: the sound file is written with them, and the probe must
// report them. The two failing cases carry 0 and 0 because the probe has to clear both fields
// then.
struct ProbeCase {
  const char* name;
  const char* file;
  int format;  // 0: a text file, -1: no file at all
  int rate, channels;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeSoundFileTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeSoundFileTest, FillsChannelsRateAnd16Bits) {
  const ProbeCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(c.file);
  // With -1 neither branch runs, so the path names nothing on disk.
  if (c.format > 0) {
    test::WriteSoundFile(path, c.format, c.rate, c.channels, 0.2);
  } else if (c.format == 0) {
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not a sound file.\n");
  }
  test::RecordingPrompts prompts;

  FmtChunk chunk;
  // A known filler shows which fields the probe writes. An untouched 32-bit field still reads
  // 0x5A5A5A5A, and a failed probe must really store its zeros rather than leave the fields alone.
  std::memset(&chunk, 0x5A, sizeof chunk);
  ProbeSoundFile(path, chunk);

  EXPECT_EQ(chunk.nChannels, c.channels);
  EXPECT_EQ(chunk.nSamplesPerSec, uint32_t(c.rate));
  // 16 is expected of the 24-bit AIFF too, and of files that can't be read: it is the sample size
  // handed on, not the file's own.
  EXPECT_EQ(chunk.wBitsPerSample, 16);
  // The fields the probe does not own keep what the caller put there.
  EXPECT_EQ(chunk.chunkSize, 0x5A5A5A5Au);
  EXPECT_EQ(chunk.wFormatTag, 0x5A5A);
  EXPECT_EQ(chunk.nAvgBytesPerSec, 0x5A5A5A5Au);
  EXPECT_EQ(chunk.nBlockAlign, 0x5A5A);
  if (c.format > 0) {
    EXPECT_TRUE(prompts.calls().empty());
  } else {
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].kind, "showMessage");
    // The missing file's name holds %s and %1, which must reach the message unexpanded.
    EXPECT_EQ(prompts.calls()[0].text, "Unknown file format of file " + path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProbeSoundFileTest,
    testing::Values(
        ProbeCase{"wav_22050_mono", "mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1},
        ProbeCase{"aiff_24bit_48000_stereo", "stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000,
                  2},
        ProbeCase{"text_named_wav", "notes.wav", 0, 0, 0},
        ProbeCase{"missing_path_with_percent", "gone %s %1.wav", -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo
