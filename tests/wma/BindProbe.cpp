// Binds libvindra.so the way the program does at start-up and says what came of it, so that tests
// can run the real library search from copies of this program in folders of their own.
#include "velmo/wma/vindra.h"

#include <cstdio>

#include <dlfcn.h>

int main() {
  const bool available = velmo::BindVindra();
  const bool loaded = dlopen("libvindra.so", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
  std::printf("available=%d loaded=%d\n", available ? 1 : 0, loaded ? 1 : 0);
  velmo::UnbindVindra();
  return 0;
}
