/*
 * Checks on small hand-worked arrays how samples are brought to the wanted channel count and to 16
 * bits. Each channel case builds a converter from its two counts and optional map, runs its
 * interleaved input through once and compares the result sample by sample. A separate test sends
 * floats through the 16-bit conversion, with values beyond full scale, infinities and NaN among
 * them, and expects exact results. Nothing is shared between cases, so they can run in any order.
 */
#include "velmo/engine/SampleConversion.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace velmo {
namespace {

struct ChannelCase {
  const char* name;
  int from, to;
  std::vector<int16_t> in, out;
  std::vector<int> channelMap = {};  // SF_CHANNEL_MAP_* per channel; empty: the default layout
  // One step either way is enough: (1000 + 0.7071 * 2000) / 1.7071 is 1414.2, so 1413 to 1415 pass
  // for an expected 1414.
  int tolerance = 0;  // the mixing matrix is applied in integers, so downmixes may round either way
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class ChannelConverterTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelConverterTest, Converts) {
  const ChannelCase& c = GetParam();
  // A frame is one sample from each channel: the 12 input samples of six_to_mono make 2 frames,
  // hence 2 mono samples out.
  const size_t frames = c.in.size() / size_t(c.from);
  // No case expects 12345, so a sample the converter fails to write shows up as a mismatch.
  std::vector<int16_t> out(frames * size_t(c.to), 12345);
  ChannelConverter(c.from, c.to, c.channelMap).convert(c.in.data(), out.data(), frames);
  // Must stop the test on a mismatch, as the loop below indexes both vectors by the size of one.
  ASSERT_EQ(out.size(), c.out.size());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], c.tolerance) << "sample " << i;
}

// Front left, front right and centre: each side is (side + centre at -3 dB) / (1 + 1/sqrt 2).
constexpr int16_t kLeftOfThree = 1414, kRightOfThree = 2586;  // of 1000, 3000 and a centre of 2000
// Three channels without a map are FFmpeg's default for the count, 2.1: the LFE is left out.

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelConverterTest,
    testing::Values(
        ChannelCase{"mono_fills_both", 1, 2, {100, -32768, 32767}, {100, 100, -32768, -32768, 32767, 32767}},
        ChannelCase{"stereo_to_mono_is_the_mean", 2, 1, {100, 300, -32768, -32768, 32767, 32766, -3, 2},
                    {200, -32768, 32767, -1}},
        ChannelCase{"same_layout_copies", 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
        ChannelCase{"three_with_a_centre_adds_it_at_minus_3_db", 3, 2, {1000, 3000, 2000},
                    {kLeftOfThree, kRightOfThree},
                    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER}, 1},
        ChannelCase{"three_without_a_map_are_2_1", 3, 2, {1000, 3000, 2000}, {1000, 3000}},
        ChannelCase{"channel_map_order_is_followed", 3, 2, {2000, 1000, 3000}, {kLeftOfThree, kRightOfThree},
                    {SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}, 1},
        ChannelCase{"unknown_channel_map_gives_the_default_layout", 3, 2, {1000, 3000, 2000},
                    {1000, 3000},
                    {SF_CHANNEL_MAP_AMBISONIC_B_W, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}, 1},
        ChannelCase{"six_to_stereo_leaves_the_lfe_out", 6, 2, {0, 0, 0, 20000, 0, 0}, {0, 0}},
        ChannelCase{"six_to_mono", 6, 1, {600, 600, 600, 600, 600, 600, 32767, 32767, 32767, 32767, 32767, 32767},
                    {600, 32767}, {}, 1},
        ChannelCase{"full_scale_six_to_stereo_does_not_wrap", 6, 2,
                    {32767, 32767, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768, -32768, -32768},
                    {32767, 32767, -32768, -32768}, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FloatToPcm16Test, ScalesAndClips) {
  // The expected values follow from a scale of 32767: 0.5 gives 16383.5, rounded to 16384, and
  // -1.0 gives -32767. Only input beyond -1.0 gets to -32768, as -2.0 does by clipping. 1e9 scaled
  // would not fit a 32-bit integer, so the clipping has to come before the conversion to one. NaN
  // becomes silence.
  const std::vector<float> in = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -2.0f, 1e9f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
  std::vector<int16_t> out(in.size());
  FloatToPcm16(in.data(), out.data(), in.size());
  EXPECT_EQ(out, (std::vector<int16_t>{0, 16384, -16384, 32767, -32767, 32767, -32768, 32767, 32767,
                                       -32768, 0}));
}

}  // namespace
}  // namespace velmo
