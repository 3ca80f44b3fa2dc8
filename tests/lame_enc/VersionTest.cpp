/*
 * Checks the version record against what the linked LAME library says about itself, with the
 * layer's own version expected to be 1.0.
 */
#include "lame_enc/lame_enc.h"

#include <gtest/gtest.h>
#include <lame/lame.h>
#include <cstring>

namespace {

TEST(LameEncVersionTest, GivesTheLayerAndTheEngineVersion) {
  BE_VERSION version;
  // Filled with a non-zero pattern first, so reserved bytes that beVersion leaves unset do not
  // pass as 0 by chance.
  std::memset(&version, 0xAB, sizeof version);
  beVersion(&version);
  lame_version_t engine{};
  get_lame_version_numerical(&engine);
  EXPECT_EQ(version.byDLLMajorVersion, 1);
  EXPECT_EQ(version.byDLLMinorVersion, 0);
  EXPECT_EQ(version.byMajorVersion, engine.major);
  EXPECT_EQ(version.byMinorVersion, engine.minor);
  EXPECT_GE(version.wYear, 2026);
  EXPECT_TRUE(version.byMonth >= 1 && version.byMonth <= 12);
  EXPECT_TRUE(version.byDay >= 1 && version.byDay <= 31);
  EXPECT_EQ(std::strlen(version.zHomepage), std::strlen(get_lame_url()));
  for (uint8_t b : version.btReserved) EXPECT_EQ(b, 0);
}

}  // namespace
