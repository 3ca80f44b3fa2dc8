#pragma once
// Encoding through the raw stream calls, for the tests of the layer itself.

#include "lame_enc/lame_enc.h"

#include <QString>
#include <cstdint>

namespace lame_enc::test {

// A configuration as the program builds it: 44.1 kHz stereo CBR 128 kbit/s, normal quality.
BE_CONFIG MakeConfig();

struct StreamOutcome {
  BE_ERR error = BE_ERR_SUCCESSFUL;  // of the first call that failed
  uint64_t bytes = 0;                // MP3 bytes written
};

// Encodes `chunks` chunks of a tone through one stream, appending the MP3 bytes to the file at
// path (created when missing), then flushes and closes the stream.
StreamOutcome EncodeTone(const BE_CONFIG& config, int chunks, const QString& path);

}  // namespace lame_enc::test
