// A source as FFmpeg's reader takes it for a job: opened over the bytes by name (FFmpeg finds the
// container and codec from the contents), its tags and coding asked for as a run asks, then read
// as a job with a core to spare reads it (decoding ahead, wide samples as floats) for at most one
// second of frames, so a hostile length or rate costs no more than that.
#include "tests/fuzz/FuzzInput.h"
#include "velmo/engine/FfmpegSource.h"
#include "velmo/engine/SourceReaders.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

constexpr size_t kMostFrames = 48000;
constexpr size_t kBlockFrames = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  const velmo::Result<std::unique_ptr<velmo::FfmpegSource>> opened = velmo::FfmpegSource::Open(file.path());
  if (!opened) return 0;
  velmo::FfmpegSource& source = **opened;
  const velmo::FfmpegMetadata metadata = source.metadata();
  (void)metadata.value("title");
  (void)velmo::CodingOfSource(source);
  (void)source.channelMap();
  std::vector<int16_t> block(kBlockFrames * size_t(source.channels()));
  std::vector<float> wide(source.wideSamples() ? block.size() : 0);
  try {
    source.readAhead();
    for (size_t read = 0; read < kMostFrames;) {
      const size_t wanted = std::min(kBlockFrames, kMostFrames - read);
      const size_t got = wide.empty() ? source.readFrames(block.data(), wanted) : source.readFrames(wide.data(), wanted);
      if (got == 0) break;
      read += got;
    }
  } catch (const std::exception&) {
    // A read failure ends the job with the reader's reason; it is not a finding.
  }
  return 0;
}
