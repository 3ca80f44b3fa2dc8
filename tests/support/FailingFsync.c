/* Preloaded into a program under test (LD_PRELOAD): fsync and fdatasync of a file whose path
 * contains $VELMO_TEST_FAILING_FSYNC fail with EIO, as on a disk that lost the written blocks.
 * Every other call goes to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Fails(int fd) {
  const char* pattern = getenv("VELMO_TEST_FAILING_FSYNC");
  if (!pattern || !*pattern) return 0;
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0) return 0;
  target[length] = '\0';
  return strstr(target, pattern) != NULL;
}

int fsync(int fd) {
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}

int fdatasync(int fd) {
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  return real(fd);
}
