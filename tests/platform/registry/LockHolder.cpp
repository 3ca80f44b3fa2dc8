// Takes the hive's writer lock and holds it until killed, as a writer that crashed would.
#include <QLockFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QLockFile lock(QString::fromLocal8Bit(argv[1]));
  if (!lock.lock()) return 1;
  std::puts("locked");
  std::fflush(stdout);
  for (;;) ::pause();
}
