/*
 * Copies a fuzz input into an anonymous memory file reachable through a /proc/self/fd path, and
 * hands out one shared descriptor for output nobody reads.
 */
#include "tests/fuzz/FuzzInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>

namespace velmo::fuzz {

MemoryFile::MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
  size_t done = 0;
  while (fd_ >= 0 && done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // Writing leaves the offset at the end, so it must return to zero for code that reads through
  // fd().
  if (fd_ < 0 || done != size || ::lseek(fd_, 0, SEEK_SET) != 0) {
    std::perror("memory file for the fuzz input");
    std::abort();  // a harness failure, not a finding
  }
  path_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

int DiscardedOutput() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

}  // namespace velmo::fuzz
