// beVersion: this layer's version and the version of the libmp3lame it runs on.
#include "lame_enc/lame_enc.h"

#include <lame/lame.h>
#include <cstring>

namespace {

// This layer's own version and release date.
constexpr uint8_t kLayerMajor = 1;
constexpr uint8_t kLayerMinor = 0;
constexpr uint8_t kReleaseDay = 19;
constexpr uint8_t kReleaseMonth = 12;
constexpr uint16_t kReleaseYear = 2026;

// Clamps rather than truncates: 256 becomes 255, where a bare cast would wrap it to 0, and -1
// becomes 0.
uint8_t Byte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

extern "C" void beVersion(PBE_VERSION pbeVersion) {
  if (!pbeVersion) return;
  // Clears the reserved bytes and also supplies the homepage's terminating zero: strncpy below
  // copies at most 128 characters into a field of 129, so the last one keeps the 0 set here.
  std::memset(pbeVersion, 0, sizeof *pbeVersion);
  lame_version_t engine{};
  get_lame_version_numerical(&engine);
  pbeVersion->byDLLMajorVersion = kLayerMajor;
  pbeVersion->byDLLMinorVersion = kLayerMinor;
  pbeVersion->byMajorVersion = Byte(engine.major);
  pbeVersion->byMinorVersion = Byte(engine.minor);
  pbeVersion->byDay = kReleaseDay;
  pbeVersion->byMonth = kReleaseMonth;
  pbeVersion->wYear = kReleaseYear;
  if (const char* url = get_lame_url())
    std::strncpy(pbeVersion->zHomepage, url, BE_MAX_HOMEPAGE);
  pbeVersion->byAlphaLevel = Byte(engine.alpha);
  pbeVersion->byBetaLevel = Byte(engine.beta);
  // The null test has to come first, since strstr needs a real string; without a feature list the
  // flag is 0.
  pbeVersion->byMMXEnabled = engine.features && std::strstr(engine.features, "MMX") ? 1 : 0;
}
