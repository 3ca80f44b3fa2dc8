// A file of the PCM path (a 44-byte WAV header, then 16-bit samples) through EncodePcmFile. The
// header's own sample rate goes to LAME when it names one; its last byte picks mono or joint stereo.
#include "tests/fuzz/FuzzInput.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/MP3export.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  velmo::EncoderSettings settings = velmo::DefaultSettings;
  if (size >= 28)
    settings.dwSampleRate = uint32_t(data[24] | data[25] << 8 | data[26] << 16 | uint32_t(data[27]) << 24);
  settings.nMode = size > 0 && (data[size - 1] & 1) ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
  try {
    velmo::EncodePcmFile(file.fd(), velmo::fuzz::DiscardedOutput(), settings, nullptr);
  } catch (const std::exception&) {
    // Reported to the user as a failed job; not a finding.
  }
  return 0;
}
