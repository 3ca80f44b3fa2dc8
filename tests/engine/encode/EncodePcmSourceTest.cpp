// Sources encoded through the source interface (FFmpeg's reader) and sources of any channel count.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmo {
namespace {

TEST(EncodePcmSource, ALosslessSourceGivesTheVeryMp3OfTheWavItWasMadeFrom) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("a.wav");
  test::WriteWav(wav, 44100, 2, 2.0);
  const EncoderSettings settings = test::CbrSettings(44100);
  ASSERT_TRUE(test::EncodeSoundFile(wav, dir.filePath("wav.mp3"), settings).result);
  // EncodeSoundFile adds LAME's tag frame, as the run does: the audio frames after it are compared.
  const test::Mp3Scan fromWav = test::ScanMp3(dir.filePath("wav.mp3"));
  ASSERT_GT(fromWav.frames.size(), 50u);
  const QByteArray wavAudio = test::FileBytes(dir.filePath("wav.mp3")).mid(fromWav.frames[1].offset);
  for (const QStringList& codec : {QStringList{"-c:a", "alac", "a.m4a"}, QStringList{"-c:a", "alac", "a.caf"},
                                   QStringList{"-c:a", "wavpack", "a.wv"},
                                   QStringList{"-c:a", "tta", "a.tta"}, QStringList{"-c:a", "flac", "a.mka"}}) {
    const QString source = dir.filePath(codec.last());
    ASSERT_EQ(test::RunProgram("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav} + codec.mid(0, 2) + QStringList{source}), 0);
    const QByteArray mp3 = test::EncodedThroughTheInterface(source, dir.filePath("out.mp3"), settings);
    EXPECT_TRUE(mp3.endsWith(wavAudio)) << qPrintable(codec.last());
  }
}

TEST(EncodePcmSource, SourcesOfChannelCountsWithoutAStandardLayoutStillEncode) {
  QTemporaryDir dir;
  for (const int channels : {12, 32}) {
    const QString wav = dir.filePath(QStringLiteral("c%1.wav").arg(channels));
    test::WriteWav(wav, 48000, channels, 0.5);
    for (const int32_t mode : {BE_MP3_MODE_JSTEREO, BE_MP3_MODE_MONO}) {
      const QString mp3 = dir.filePath("out.mp3");
      const test::SoundFileEncode encoded = test::EncodeSoundFile(wav, mp3, test::CbrSettings(48000, mode));
      EXPECT_TRUE(encoded.result) << channels << " channels: " << qPrintable(encoded.failure);
      // Every channel carries a tone of the same level: the mix is heard, not silence.
      EXPECT_GT(test::Rms(test::DecodeMp3(mp3, ChannelsForMode(mode))), 1000.0) << channels << " channels";
    }
  }
}

}  // namespace
}  // namespace velmo
