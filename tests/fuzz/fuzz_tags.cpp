// A source's tags through TagLib, which tells the kind from the contents, and their rendering as the
// ID3v2.3 tag an MP3 made from the source starts with.
#include "tests/fuzz/FuzzInput.h"
#include "velmo/tags/Id3v2Render.h"
#include "velmo/tags/ReadTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  const velmo::SourceTags tags = velmo::ReadSourceTags(file.path());
  QList<velmo::TagPicture> leftOut;
  velmo::RenderId3v2Tag(tags, &leftOut);
  return 0;
}
