#pragma once
// The one checked write of the program's own files (MP3 tags, WAV headers).
#include <cstddef>
#include <cstdint>

namespace velmo {

// Writes all bytes at the descriptor's position, or at offset when it is not negative. False with
// errno set when the system refuses (as on a full disk); a write that takes nothing counts as full.
bool WriteAll(int fd, const void* bytes, size_t length, int64_t offset = -1);

}  // namespace velmo
