// Any name's bytes through PathFromBytes: they map back to exactly themselves, and the text shown
// for them holds no lone surrogate (nothing Qt's text functions would lose).
#include "velmo/diagnostics/PathBytes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path = velmo::PathFromBytes(bytes);
  if (velmo::PathBytes(path) != bytes) std::abort();
  const QString shown = velmo::ShownText(path);
  if (QString::fromUtf8(shown.toUtf8()) != shown) std::abort();
  return 0;
}
