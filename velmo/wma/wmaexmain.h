#pragma once
// WMA queries and the conversion of a WMA source to MP3 through a temporary PCM file, over the
// bound vindra library. Failed library results raise EOleSysError.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/MP3export.h"

#include <QString>
#include <cstdint>

namespace velmo {

// Sample rate of the decoded output of a WMA file.
uint32_t GetWmaSampleRate(const QString& path);
// Expected number of decoded 16-bit PCM bytes of a WMA file.
uint64_t GetWmaPcmSize(const QString& path);
// Decodes the source into a temporary file and encodes that file to the open output descriptor.
// True when the file was converted and encoded to the end.
bool ConvertWmaToMp3(const QString& source, int output, const TEncodeProgressEvent& progress,
                     EncoderSettings settings);

}  // namespace velmo
