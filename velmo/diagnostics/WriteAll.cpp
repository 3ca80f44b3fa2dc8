#include "velmo/diagnostics/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace velmo {

bool WriteAll(int fd, const void* bytes, size_t length, int64_t offset) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    const ssize_t n = offset < 0 ? write(fd, at, length) : pwrite(fd, at, length, off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // nothing taken and no reason given: treat as a full device
      errno = ENOSPC;
      return false;
    }
    at += n;
    length -= size_t(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace velmo
