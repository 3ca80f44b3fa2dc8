/*
 * Gathers a CAF file's codec and frame counts from its chunk headers without touching the audio.
 * The file header and 'desc' are read together and must be valid; after that the walk looks for
 * 'pakt', and a failure there still returns what 'desc' gave. IsAlacInCaf needs only that first
 * part.
 */
#include "velmo/engine/CafChunks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace velmo {
namespace {

// All or nothing: a short read is continued and an interrupted one repeated, but the file's end or
// an error gives false, even when some bytes have arrived.
bool ReadAt(int fd, int64_t at, unsigned char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, off_t(at) + off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// CAF stores its numbers big-endian.
uint64_t BigEndian(const unsigned char* bytes, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

constexpr int64_t kFileHeaderSize = 8;   // 'caff', version, flags
constexpr int64_t kChunkHeaderSize = 12;  // type, size
constexpr int64_t kDescSize = 32;
constexpr int64_t kPaktHeadSize = 24;     // packets, valid frames, priming, remainder

}  // namespace

std::optional<CafFacts> ReadCafFacts(int fd) {
  unsigned char head[kFileHeaderSize + kChunkHeaderSize + kDescSize];
  if (!ReadAt(fd, 0, head, sizeof head)) return std::nullopt;
  if (std::memcmp(head, "caff", 4) != 0 || BigEndian(head + 4, 2) != 1) return std::nullopt;
  const unsigned char* desc = head + kFileHeaderSize;
  // A size above INT64_MAX turns negative in the cast and is refused here too.
  if (std::memcmp(desc, "desc", 4) != 0 || int64_t(BigEndian(desc + 4, 8)) < kDescSize) return std::nullopt;
  CafFacts facts;
  // mSampleRate (a double), mFormatID, mFormatFlags, mBytesPerPacket, mFramesPerPacket, ...
  std::memcpy(facts.formatId, desc + kChunkHeaderSize + 8, 4);
  // Offset 20 skips the rate (8 bytes), then the format ID, flags and bytes per packet (4 each).
  facts.framesPerPacket = uint32_t(BigEndian(desc + kChunkHeaderSize + 20, 4));
  // The walk starts at 'desc' again, because its stated size may exceed the 32 bytes read above.
  int64_t at = kFileHeaderSize;
  for (unsigned char chunk[kChunkHeaderSize]; ReadAt(fd, at, chunk, sizeof chunk);) {
    const auto size = int64_t(BigEndian(chunk + 4, 8));
    if (std::memcmp(chunk, "pakt", 4) == 0) {
      unsigned char pakt[kPaktHeadSize];
      if (size >= kPaktHeadSize && ReadAt(fd, at + kChunkHeaderSize, pakt, sizeof pakt)) {
        facts.validFrames = int64_t(BigEndian(pakt + 8, 8));
        facts.primingFrames = int32_t(BigEndian(pakt + 16, 4));
      }
      break;
    }
    // A size of -1 is a 'data' chunk that runs to the file's end; a negative one otherwise is damage.
    if (size < 0 || size > INT64_MAX - at - kChunkHeaderSize) break;
    // The check above keeps this sum from overflowing, and each pass moves on by at least 12
    // bytes, so the walk ends.
    at += kChunkHeaderSize + size;
  }
  return facts;
}

bool IsAlacInCaf(int fd) {
  const std::optional<CafFacts> facts = ReadCafFacts(fd);
  // formatId has no terminating zero, so it is compared as four bytes.
  return facts && std::memcmp(facts->formatId, "alac", 4) == 0;
}

}  // namespace velmo
