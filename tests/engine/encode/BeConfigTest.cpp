// The BE_CONFIG handed to LAME for a job's record.
#include "velmo/engine/BeConfig.h"

#include <gtest/gtest.h>
#include <cstring>

namespace velmo {
namespace {

TEST(BeConfigTest, RecordFollowsDwConfigWithTheFixedFieldsOverwritten) {
  // Every byte of the record set to something a writer could have left there.
  EncoderSettings record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = uint8_t(i * 7 + 3);
  record.bCopyright = 0;
  record.bOriginal = 0;
  record.bPrivate = kRecordTrue;
  record.bCRC = kRecordTrue;
  record.dwReSampleRate = 22050;
  record.bWriteVBRHeader = 0;  // CBR as the dialog stores it: the stream still writes its Info frame

  const BE_CONFIG config = BuildBeConfig(record);
  const auto& lhv1 = config.format.LHV1;
  EXPECT_EQ(config.dwConfig, BE_CONFIG_LAME);
  EXPECT_EQ(lhv1.dwStructVersion, 1u);
  EXPECT_EQ(lhv1.dwStructSize, 332u);
  EXPECT_EQ(lhv1.dwReSampleRate, 0u);
  EXPECT_EQ(lhv1.dwMpegVersion, 0u);
  EXPECT_EQ(lhv1.dwPsyModel, 0u);
  EXPECT_EQ(lhv1.dwEmphasis, 0u);
  EXPECT_EQ(lhv1.bPrivate, 0);
  EXPECT_EQ(lhv1.bCRC, 0);
  EXPECT_EQ(lhv1.bCopyright, -1);
  EXPECT_EQ(lhv1.bOriginal, -1);
  EXPECT_EQ(lhv1.bWriteVBRHeader, -1);

  // Everything else is the record's, byte for byte.
  EncoderSettings expected = record;
  expected.dwStructVersion = 1;
  expected.dwStructSize = 332;
  expected.dwReSampleRate = expected.dwMpegVersion = expected.dwPsyModel = expected.dwEmphasis = 0;
  expected.bPrivate = expected.bCRC = 0;
  expected.bCopyright = expected.bOriginal = expected.bWriteVBRHeader = kRecordTrue;
  EXPECT_EQ(std::memcmp(&lhv1, &expected, sizeof expected), 0);
}

TEST(BeConfigTest, DefaultSettingsOpenAStream) {
  const BE_CONFIG config = BuildBeConfig(DefaultSettings);
  uint32_t samples = 0, bufferSize = 0;
  HBE_STREAM stream = nullptr;
  ASSERT_EQ(beInitStream(&config, &samples, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(samples, 2u * 1152);  // one MPEG-1 frame of stereo samples
  beCloseStream(stream);
}

}  // namespace
}  // namespace velmo
