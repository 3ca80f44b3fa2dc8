// Loaded into a measured program with LD_PRELOAD: at the program's first read of FIRST_READ_BYTES
// (default 8192) or more from the file FIRST_READ_PATH (a block of samples: header reads, and the
// program's tag reads of 4 KiB, are shorter) it writes the milliseconds
// since FIRST_READ_T0_NS (the caller's `date +%s%N` just before it started the program) to
// FIRST_READ_OUT. Costs the program next to nothing, unlike a tracer.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static atomic_int seen;

static int is_measured_file(int fd) {
  const char* path = getenv("FIRST_READ_PATH");
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (!path || length <= 0) return 0;
  target[length] = '\0';
  return strcmp(target, path) == 0;
}

static void note_read(int fd, size_t bytes) {
  const char* least = getenv("FIRST_READ_BYTES");
  if (bytes < (least ? strtoul(least, NULL, 10) : 8192) || atomic_load(&seen) || !is_measured_file(fd) ||
      atomic_exchange(&seen, 1))
    return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const char* start = getenv("FIRST_READ_T0_NS");
  const char* out = getenv("FIRST_READ_OUT");
  if (!start || !out) return;
  FILE* file = fopen(out, "w");
  if (!file) return;
  fprintf(file, "%.3f\n", ((double)now.tv_sec * 1e9 + (double)now.tv_nsec - strtod(start, NULL)) / 1e6);
  fclose(file);
}

ssize_t read(int fd, void* buffer, size_t bytes) {
  static ssize_t (*next)(int, void*, size_t);
  if (!next) next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  note_read(fd, bytes);
  return next(fd, buffer, bytes);
}
