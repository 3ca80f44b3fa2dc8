/* A stand-in for the window part that the tests plant on the loader's search path, where the
 * program must never take it from. Loaded, it appends "loaded" to the file VELMO_DECOY_MARKER
 * names; run, it appends "ran" and ends the process with kDecoyExitCode, which no start of the
 * program gives. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kDecoyExitCode = 86 };

static void Mark(const char* what) {
  const char* path = getenv("VELMO_DECOY_MARKER");
  if (!path) return;
  FILE* marker = fopen(path, "a");
  if (!marker) return;
  fputs(what, marker);
  fclose(marker);
}

__attribute__((constructor)) static void Loaded(void) { Mark("loaded\n"); }

__attribute__((visibility("default"))) int velmo_window_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  Mark("ran\n");
  _exit(kDecoyExitCode);
}
