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
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class ConvertChannelsTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(ConvertChannelsTest, Converts) {
  const ChannelCase& c = GetParam();
  const size_t frames = c.in.size() / size_t(c.from);
  std::vector<int16_t> out(frames * size_t(c.to), 12345);
  ConvertChannels(c.in.data(), c.from, out.data(), c.to, frames);
  EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConvertChannelsTest,
    testing::Values(
        ChannelCase{"mono_fills_both", 1, 2, {100, -32768, 32767}, {100, 100, -32768, -32768, 32767, 32767}},
        ChannelCase{"stereo_to_mono_is_the_mean", 2, 1, {100, 300, -32768, -32768, 32767, 32766, -3, 2},
                    {200, -32768, 32767, -1}},
        ChannelCase{"three_to_stereo_shares_the_third", 3, 2, {1000, 3000, 2000}, {1500, 2500}},
        ChannelCase{"six_to_mono", 6, 1, {600, 600, 600, 600, 600, 600, 32767, 32767, 32767, 32767, 32767, 32767},
                    {600, 32767}},
        ChannelCase{"full_scale_six_to_stereo_does_not_wrap", 6, 2,
                    {32767, 32767, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768, -32768, -32768},
                    {32767, 32767, -32768, -32768}},
        ChannelCase{"same_layout_copies", 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FloatToPcm16Test, ScalesAndClips) {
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
