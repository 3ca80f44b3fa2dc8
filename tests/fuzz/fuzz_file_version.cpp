// Any file through ReadFileVersion, the version note reader.
#include "platform/version/FileVersion.h"
#include "tests/fuzz/FuzzInput.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  fileversion::ReadFileVersion(QFile::encodeName(file.path()).constData());
  return 0;
}
