#include "velmo/engine/EncoderSettings.h"

namespace velmo {
namespace {

constexpr EncoderSettings MakeDefaultSettings() {
  EncoderSettings s{};  // every other byte zero
  s.dwSampleRate = 44100;
  s.nMode = BE_MP3_MODE_STEREO;
  s.dwBitrate = 128;
  s.dwMaxBitrate = 0;
  s.nPreset = LQP_HIGH;  // "High", the choice the options dialog opens with
  return s;
}

}  // namespace

// Constant-initialised, so records copied from it during static initialisation are complete.
constinit const EncoderSettings DefaultSettings = MakeDefaultSettings();

}  // namespace velmo
