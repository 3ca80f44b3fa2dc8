// Opening streams: which configurations LAME gets and which ones the layer refuses.
#include "lame_enc/LameConfig.h"
#include "lame_enc/lame_enc.h"
#include "tests/lame_enc/LameStreamFixture.h"

#include <gtest/gtest.h>
#include <lame/lame.h>
#include <memory>
#include <vector>

namespace {

using lame_enc::test::MakeConfig;

// Owns one LAME encoder: lame_init makes it with LAME's defaults and lame_close frees it at the
// end of the scope, also when an ASSERT leaves the test early. Tests that compare two
// configurations take a new one for each, so no setting carries over.
struct LameFlags {
  std::unique_ptr<lame_global_flags, int (*)(lame_t)> flags{lame_init(), lame_close};
  lame_t get() const { return flags.get(); }
};

// ConfigureLame and lame_init_params on fresh flags; the flags show what LAME will encode with.
BE_ERR Configure(const BE_CONFIG& config, LameFlags& lame) {
  const BE_ERR error = lame_enc::ConfigureLame(lame.get(), config);
  // lame_init_params settles the final values from the requested ones and refuses with a negative
  // number. That is turned into a layer error, so callers compare one kind of result for both
  // steps.
  if (error == BE_ERR_SUCCESSFUL && lame_init_params(lame.get()) < 0)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  return error;
}

struct PresetCase {
  const char* name;
  int32_t preset;
  int quality;  // LAME quality after initialisation
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

class LameEncPresetTest : public testing::TestWithParam<PresetCase> {};

// Mode and bitrate are moved away from what MakeConfig gives (stereo, 128), so a preset that put
// its own values over them would fail the checks.
TEST_P(LameEncPresetTest, SetsLameQualityAndKeepsModeAndBitrate) {
  BE_CONFIG config = MakeConfig();
  config.format.LHV1.nPreset = GetParam().preset;
  config.format.LHV1.nMode = BE_MP3_MODE_JSTEREO;
  config.format.LHV1.dwBitrate = 96;
  LameFlags lame;
  ASSERT_EQ(Configure(config, lame), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(lame_get_quality(lame.get()), GetParam().quality);
  EXPECT_EQ(lame_get_mode(lame.get()), JOINT_STEREO);
  EXPECT_EQ(lame_get_VBR(lame.get()), vbr_off);
  EXPECT_EQ(lame_get_brate(lame.get()), 96);
}

// The expected numbers are on LAME's quality scale, where 0 is the best and slowest and 9 the
// worst: high gives 2, low gives 7, and voice shares 5 with normal.
INSTANTIATE_TEST_SUITE_P(Presets, LameEncPresetTest,
                         testing::Values(PresetCase{"normal", LQP_NORMAL, 5},
                                         PresetCase{"high", LQP_HIGH, 2},
                                         PresetCase{"low", LQP_LOW, 7},
                                         PresetCase{"voice", LQP_VOICE, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two encoders differ in the preset alone. Voice must end with a lowpass no higher than
// kVoiceLowpassHz and below the one normal gets, at the same output rate, so the band is narrowed
// by the filter and not by resampling.
TEST(LameEncPresetTest, VoiceCutsTheBandAboveSpeechAndKeepsTheRate) {
  BE_CONFIG config = MakeConfig();
  LameFlags normal;
  ASSERT_EQ(Configure(config, normal), BE_ERR_SUCCESSFUL);
  config.format.LHV1.nPreset = LQP_VOICE;
  LameFlags voice;
  ASSERT_EQ(Configure(config, voice), BE_ERR_SUCCESSFUL);
  EXPECT_LE(lame_get_lowpassfreq(voice.get()), lame_enc::kVoiceLowpassHz);
  EXPECT_GT(lame_get_lowpassfreq(normal.get()), lame_get_lowpassfreq(voice.get()));
  EXPECT_EQ(lame_get_out_samplerate(voice.get()), lame_get_out_samplerate(normal.get()));
}

TEST(LameEncPresetTest, R3mixIsLamesOwnVbrPreset) {
  BE_CONFIG config = MakeConfig();
  config.format.LHV1.nPreset = LQP_R3MIX;
  LameFlags lame;
  ASSERT_EQ(Configure(config, lame), BE_ERR_SUCCESSFUL);
  // bEnableVBR stays off in this configuration, so it is the preset alone that has to turn VBR on.
  EXPECT_NE(lame_get_VBR(lame.get()), vbr_off);
}

TEST(LameEncPresetTest, ValidQualityWordOverridesThePreset) {
  BE_CONFIG config = MakeConfig();
  // A quality word counts only when its high byte is the complement of its low byte. For 3 the
  // complement is ~3 & 0xFF = 0xFC, which shifted gives 0xFC00, so the whole word is 0xFC03.
  config.format.LHV1.nQuality = static_cast<uint16_t>(3 | (~3 & 0xFF) << 8);
  LameFlags lame;
  ASSERT_EQ(Configure(config, lame), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(lame_get_quality(lame.get()), 3);

  config.format.LHV1.nQuality = 3;  // no complement: ignored
  LameFlags ignored;
  ASSERT_EQ(Configure(config, ignored), BE_ERR_SUCCESSFUL);
  // 5 is what the normal preset gives in the table above, so the bare 3 had no effect.
  EXPECT_EQ(lame_get_quality(ignored.get()), 5);
}

struct VbrCase {
  const char* name;
  int32_t quality;
  uint32_t minKbps, maxKbps;
};
void PrintTo(const VbrCase& c, std::ostream* os) { *os << c.name; }

class LameEncVbrTest : public testing::TestWithParam<VbrCase> {};

TEST_P(LameEncVbrTest, QualityAndLimitsReachLame) {
  const VbrCase& c = GetParam();
  BE_CONFIG config = MakeConfig();
  auto& s = config.format.LHV1;
  s.bEnableVBR = -1;
  s.nVBRQuality = c.quality;
  // With VBR on, dwBitrate is the lower limit and not a fixed rate. In the case min_only the 96
  // must therefore arrive as LAME's VBR minimum, while the maximum stays 0.
  s.dwBitrate = c.minKbps;
  s.dwMaxBitrate = c.maxKbps;
  // What LAME is handed; lame_init_params may still adapt it to the sample rate.
  LameFlags lame;
  ASSERT_EQ(lame_enc::ConfigureLame(lame.get(), config), BE_ERR_SUCCESSFUL);
  // The test sets no VBR method, so LAME's default one is expected.
  EXPECT_EQ(lame_get_VBR(lame.get()), vbr_default);
  EXPECT_EQ(lame_get_VBR_q(lame.get()), c.quality);
  // 0 leaves the limit unset, so LAME applies its own.
  EXPECT_EQ(lame_get_VBR_min_bitrate_kbps(lame.get()), int(c.minKbps));
  EXPECT_EQ(lame_get_VBR_max_bitrate_kbps(lame.get()), int(c.maxKbps));
  EXPECT_GE(lame_init_params(lame.get()), 0);
}

// The four cases cover each mix of set and unset limits, and their qualities include both ends of
// LAME's scale, 0 and 9.
INSTANTIATE_TEST_SUITE_P(Vbr, LameEncVbrTest,
                         testing::Values(VbrCase{"lame_limits", 4, 0, 0},
                                         VbrCase{"min_and_max", 2, 64, 256},
                                         VbrCase{"min_only", 0, 96, 0},
                                         VbrCase{"max_only", 9, 0, 160}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two encoders get opposite halves of the four flags, so each flag is seen both on and off.
// bPrivate shows up in LAME as the extension flag and bCRC as error protection.
TEST(LameEncFrameBitsTest, HeaderFlagsReachLame) {
  BE_CONFIG config = MakeConfig();
  auto& s = config.format.LHV1;
  s.bCopyright = -1;
  s.bOriginal = 1;  // any non-zero value is true
  s.bPrivate = 0;
  s.bCRC = 0;
  LameFlags on;
  ASSERT_EQ(Configure(config, on), BE_ERR_SUCCESSFUL);
  EXPECT_TRUE(lame_get_copyright(on.get()));
  EXPECT_TRUE(lame_get_original(on.get()));
  EXPECT_FALSE(lame_get_extension(on.get()));
  EXPECT_FALSE(lame_get_error_protection(on.get()));

  s.bCopyright = s.bOriginal = 0;
  s.bPrivate = s.bCRC = -1;
  LameFlags off;
  ASSERT_EQ(Configure(config, off), BE_ERR_SUCCESSFUL);
  EXPECT_FALSE(lame_get_copyright(off.get()));
  EXPECT_FALSE(lame_get_original(off.get()));
  EXPECT_TRUE(lame_get_extension(off.get()));
  EXPECT_TRUE(lame_get_error_protection(off.get()));
}

TEST(LameEncFrameBitsTest, FieldsLeftOffKeepLamesDefaults) {
  // The record's "off" must not switch LAME's own choices off (its strict-ISO default is on).
  LameFlags fresh;
  LameFlags lame;
  // Stops short of lame_init_params, so the comparison with the fresh flags shows only what
  // ConfigureLame itself changed.
  ASSERT_EQ(lame_enc::ConfigureLame(lame.get(), MakeConfig()), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(lame_get_strict_ISO(lame.get()), lame_get_strict_ISO(fresh.get()));
  EXPECT_EQ(lame_get_disable_reservoir(lame.get()), lame_get_disable_reservoir(fresh.get()));
  EXPECT_EQ(lame_get_emphasis(lame.get()), lame_get_emphasis(fresh.get()));

  // The part above would also pass if these fields were never handed on, so here they are switched
  // on and must arrive.
  BE_CONFIG config = MakeConfig();
  config.format.LHV1.bStrictIso = -1;
  config.format.LHV1.bNoRes = -1;
  LameFlags on;
  ASSERT_EQ(lame_enc::ConfigureLame(on.get(), config), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(lame_get_strict_ISO(on.get()), 1);
  EXPECT_TRUE(lame_get_disable_reservoir(on.get()));
}

struct RateCase {
  uint32_t rate;
  int32_t mode;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " Hz, mode " << c.mode; }

class LameEncAcceptedRateTest : public testing::TestWithParam<RateCase> {};

// Takes a stream through its whole life at each rate: open, twenty chunks, flush, close. The
// checks on the reported sizes come first, because both buffers are made from them.
TEST_P(LameEncAcceptedRateTest, OpensAndEncodesWithinTheBuffer) {
  BE_CONFIG config = MakeConfig();
  config.format.LHV1.dwSampleRate = GetParam().rate;
  config.format.LHV1.nMode = GetParam().mode;
  uint32_t samples = 0, bufferSize = 0;
  HBE_STREAM stream = nullptr;
  ASSERT_EQ(beInitStream(&config, &samples, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
  // The chunk size counts samples over both channels together, so it must be a multiple of the
  // channel count, or a chunk would end between a left and a right sample.
  const uint32_t channels = GetParam().mode == BE_MP3_MODE_MONO ? 1 : 2;
  EXPECT_GT(samples, 0u);
  EXPECT_EQ(samples % channels, 0u);
  // LAME wants this much room for a flush, and beDeinitStream writes its last bytes into this same
  // buffer.
  EXPECT_GE(bufferSize, 7200u);

  std::vector<short> input(samples, 1000);
  std::vector<uint8_t> output(bufferSize);
  for (int i = 0; i < 20; ++i) {
    uint32_t produced = 0;
    ASSERT_EQ(beEncodeChunk(stream, samples, input.data(), output.data(), &produced),
              BE_ERR_SUCCESSFUL);
    EXPECT_LE(produced, bufferSize);
  }
  uint32_t produced = 0;
  EXPECT_EQ(beDeinitStream(stream, output.data(), &produced), BE_ERR_SUCCESSFUL);
  // LAME holds samples back while it encodes, so the flush has to bring out the remainder.
  EXPECT_GT(produced, 0u);
  EXPECT_EQ(beCloseStream(stream), BE_ERR_SUCCESSFUL);
}

// 1000 and 768000 are the ends of the accepted range; the refusals further down take 999 and
// 768001, just outside it. Rates MP3 has no frames for, such as 96000, must open as well.
INSTANTIATE_TEST_SUITE_P(Rates, LameEncAcceptedRateTest,
                         testing::Values(RateCase{1000, BE_MP3_MODE_MONO},
                                         RateCase{8000, BE_MP3_MODE_STEREO},
                                         RateCase{11025, BE_MP3_MODE_MONO},
                                         RateCase{22050, BE_MP3_MODE_JSTEREO},
                                         RateCase{44100, BE_MP3_MODE_DUALCHANNEL},
                                         RateCase{48000, BE_MP3_MODE_STEREO},
                                         RateCase{96000, BE_MP3_MODE_STEREO},
                                         RateCase{192000, BE_MP3_MODE_MONO},
                                         RateCase{768000, BE_MP3_MODE_STEREO}),
                         [](const auto& info) {
                           // Built from the values, since a RateCase carries no name. GoogleTest
                           // accepts only letters, digits and underscores here and needs each name
                           // to be unique within the suite.
                           return std::to_string(info.param.rate) + "_mode" +
                                  std::to_string(info.param.mode);
                         });

// The change turns the valid configuration of MakeConfig into a refused one, and error is what
// beInitStream must answer. A plain function pointer is enough, as the lambdas in the table
// capture nothing.
struct RefusalCase {
  const char* name;
  void (*change)(BE_CONFIG&);
  BE_ERR error;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LameEncRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(LameEncRefusalTest, LeavesTheOutputsAlone) {
  BE_CONFIG config = MakeConfig();
  GetParam().change(config);
  // Marker values instead of zeros, so that a refusal which clears its outputs is noticed too.
  uint32_t samples = 77, bufferSize = 88;
  // An address that belongs to no stream. It is only compared and must not reach a stream call.
  auto* const sentinel = reinterpret_cast<HBE_STREAM>(uintptr_t{0x1234});
  HBE_STREAM stream = sentinel;
  EXPECT_EQ(beInitStream(&config, &samples, &bufferSize, &stream), GetParam().error);
  EXPECT_EQ(samples, 77u);
  EXPECT_EQ(bufferSize, 88u);
  EXPECT_EQ(stream, sentinel);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, LameEncRefusalTest,
    testing::Values(
        RefusalCase{"other_layout", [](BE_CONFIG& c) { c.dwConfig = 0; }, BE_ERR_INVALID_FORMAT},
        RefusalCase{"other_size", [](BE_CONFIG& c) { c.format.LHV1.dwStructSize = 331; },
                    BE_ERR_INVALID_FORMAT},
        RefusalCase{"rate_0", [](BE_CONFIG& c) { c.format.LHV1.dwSampleRate = 0; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"rate_999", [](BE_CONFIG& c) { c.format.LHV1.dwSampleRate = 999; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"rate_768001", [](BE_CONFIG& c) { c.format.LHV1.dwSampleRate = 768001; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"rate_damaged_header",
                    [](BE_CONFIG& c) { c.format.LHV1.dwSampleRate = 0xFFFFFFF0u; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"mode_5", [](BE_CONFIG& c) { c.format.LHV1.nMode = 5; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"preset_9", [](BE_CONFIG& c) { c.format.LHV1.nPreset = 9; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"vbr_method_7",
                    [](BE_CONFIG& c) {
                      // VBR is switched on along with the bad method, so the case does not depend
                      // on whether the field is looked at while VBR is off.
                      c.format.LHV1.bEnableVBR = -1;
                      c.format.LHV1.nVbrMethod = 7;
                    },
                    BE_ERR_INVALID_FORMAT_PARAMETERS},
        RefusalCase{"emphasis_4", [](BE_CONFIG& c) { c.format.LHV1.dwEmphasis = 4; },
                    BE_ERR_INVALID_FORMAT_PARAMETERS}),
    [](const auto& info) { return std::string(info.param.name); });

// A null handle must come back as an error from encoding, flushing and closing alike. The other
// arguments are valid, so the handle is the only thing left to object to.
TEST(LameEncHandleTest, CallsWithoutAStreamFail) {
  uint8_t output[8];
  uint32_t produced = 0;
  const short samples[2] = {};
  EXPECT_EQ(beEncodeChunk(nullptr, 2, samples, output, &produced), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(beDeinitStream(nullptr, output, &produced), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(beCloseStream(nullptr), BE_ERR_INVALID_HANDLE);
}

}  // namespace
