// The WMA queries on files made with ffmpeg: sample rate, duration, expected PCM size, and their
// failures as COM errors.
#include "platform/com/ErrorText.h"
#include "platform/com/HResult.h"
#include "tests/support/TestSupport.h"
#include "tests/wma/WmaTestSupport.h"
#include "velmo/wma/vindra.h"
#include "velmo/wma/wmaexmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

using namespace velmo::test;

class WmaQueries : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BindVindra()) << WmaUnavailableReason().toStdString(); }
  RecordingPrompts prompts_;  // queries never report; any prompt would show up here
  void TearDown() override { EXPECT_EQ(prompts_.calls().size(), 0u); }
};

TEST_F(WmaQueries, SampleRateAndFormatOfTheDecodedOutput) {
  struct Case {
    int rate;
    int channels;
  };
  for (const Case c : {Case{8000, 1}, Case{22050, 1}, Case{44100, 2}, Case{48000, 2}}) {
    const QString wma = WmaFixture(c.rate, c.channels, 1.5);
    EXPECT_EQ(GetWmaSampleRate(wma), uint32_t(c.rate)) << wma.toStdString();
    WmaFormatBlock format;
    GetWmaFormat(wma, format);
    EXPECT_EQ(FormatChannels(format), c.channels);
    EXPECT_EQ(FormatSamplesPerSec(format), uint32_t(c.rate));
    EXPECT_EQ(FormatBitsPerSample(format), 16);
  }
}

TEST_F(WmaQueries, DurationAndExpectedSizeCountWholeSeconds) {
  struct Case {
    int rate;
    int channels;
    double seconds;  // half-second lengths keep the whole seconds clear of rounding
    uint64_t pcmSize;
  };
  const Case cases[] = {
      {44100, 2, 120.5, 120ull * 2 * 44100 * 2},
      {22050, 1, 4.5, 4ull * 22050 * 2},
      // 600 s are 6e9 units of 100 ns: more than 32 bits hold.
      {8000, 1, 600.5, 600ull * 8000 * 2},
  };
  for (const Case& c : cases) {
    const QString wma = WmaFixture(c.rate, c.channels, c.seconds);
    const uint32_t duration = GetWmaDuration(QFile::encodeName(wma));
    EXPECT_NEAR(double(duration), ProbeDuration(wma) * 1000, 100) << wma.toStdString();
    EXPECT_EQ(duration / 1000, uint32_t(c.seconds)) << wma.toStdString();
    EXPECT_EQ(GetWmaPcmSize(wma), c.pcmSize) << wma.toStdString();
  }
}

TEST_F(WmaQueries, FailuresRaiseTheComErrorWithTheSystemsText) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("missing.wma");
  try {
    GetWmaSampleRate(missing);
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(uint32_t(e.errorCode()), 0x80070002u);
    EXPECT_STREQ(e.className(), "EOleSysError");
    EXPECT_EQ(e.message().toStdString(), ComErrorText(e.errorCode()));
    EXPECT_FALSE(e.message().isEmpty());
  }
  EXPECT_THROW(GetWmaPcmSize(missing), EOleSysError);
  EXPECT_THROW(GetWmaDuration(QFile::encodeName(missing)), EOleSysError);

  // Content the runtime refuses: a WAV file named .wma.
  const QString wav = dir.filePath("sound.wma");
  WriteWav(wav, 44100, 2, 0.5);
  try {
    GetWmaSampleRate(wav);
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_LT(e.errorCode(), 0);
  }

  // A failed sequence leaves nothing behind: the next one works.
  EXPECT_EQ(GetWmaSampleRate(WmaFixture(22050, 1, 1.5)), 22050u);
}

}  // namespace
}  // namespace velmo
