// A sound file as libsndfile reads it for a job: opened over the bytes with sf_open_virtual, probed
// by name, then encoded by EncodeSndFile (short or float reads, channel conversion) for at most one
// second of frames. The input's last byte picks mono or joint stereo output, so both conversions run.
#include "tests/fuzz/FuzzInput.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/Probe.h"

#include <sndfile.h>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace {

struct Bytes {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t position = 0;
};

Bytes& Of(void* user) { return *static_cast<Bytes*>(user); }

sf_count_t Length(void* user) { return Of(user).size; }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  Bytes& b = Of(user);
  const sf_count_t base = whence == SEEK_CUR ? b.position : whence == SEEK_END ? b.size : 0;
  if (offset < -base || offset > b.size - base) return -1;
  return b.position = base + offset;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  Bytes& b = Of(user);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, b.size - b.position);
  std::memcpy(out, b.data + b.position, size_t(n));
  b.position += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return Of(user).position; }

SF_VIRTUAL_IO kVirtualIo = {Length, Seek, Read, Write, Tell};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static velmo::fuzz::SilentPrompts prompts;
  velmo::SetCurrentPrompts(&prompts);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  velmo::FmtChunk probed{};
  velmo::ProbeSoundFile(file.path(), probed);

  Bytes bytes{data, sf_count_t(size)};
  SF_INFO info{};
  using SoundHandle = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;
  const SoundHandle sound(sf_open_virtual(&kVirtualIo, SFM_READ, &info, &bytes), sf_close);
  if (!sound) return 0;

  velmo::EncoderSettings settings = velmo::DefaultSettings;
  settings.dwSampleRate = uint32_t(info.samplerate);
  settings.nMode = size > 0 && (data[size - 1] & 1) ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
  SF_INFO firstSecond = info;
  firstSecond.frames = std::min<sf_count_t>(info.frames, std::clamp(info.samplerate, 1, 48000));
  try {
    velmo::EncodeSndFile(sound.get(), velmo::fuzz::DiscardedOutput(), firstSecond, settings, nullptr);
  } catch (const std::exception&) {
    // A read or encode failure is reported to the user; it is not a finding.
  }
  return 0;
}
