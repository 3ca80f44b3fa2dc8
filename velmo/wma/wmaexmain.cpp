// Placeholder until the WMA conversion is built: WMA support reports itself unavailable.
#include "velmo/wma/vindra.h"
#include "velmo/wma/wmaexmain.h"

#include "velmo/diagnostics/Exceptions.h"

namespace velmo {

bool WmaAvailable() { return false; }
bool BindVindra() { return false; }
void UnbindVindra() {}

uint32_t GetWmaSampleRate(const QString&) { throw Exception("WMA support is not available"); }
uint64_t GetWmaPcmSize(const QString&) { throw Exception("WMA support is not available"); }
bool ConvertWmaToMp3(const QString&, int, const TEncodeProgressEvent&, EncoderSettings) {
  throw Exception("WMA support is not available");
}

}  // namespace velmo
