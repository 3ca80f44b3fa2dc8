#include "velmo/app/core/WindowModule.h"

#include "velmo/diagnostics/ProgramLocation.h"

#include <cstdio>
#include <dlfcn.h>

namespace velmo {

int RunWindowModule(int argc, char** argv) {
  const QByteArray path = LibraryToLoad(kWindowModuleName);
  if (!path.contains('/')) {
    std::fprintf(stderr, "velmo: the window part %s is neither beside the program nor in its lib/velmo folder\n",
                 kWindowModuleName);
    return 1;
  }
  // Never closed: the module's static objects and Qt's exit handlers live in it until the process ends.
  void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "velmo: cannot load the window part: %s\n", dlerror());
    return 1;
  }
  using WindowMain = int (*)(int, char**);
  const auto windowMain = reinterpret_cast<WindowMain>(dlsym(module, kWindowMainName));
  if (!windowMain) {
    std::fprintf(stderr, "velmo: %s has no entry point %s\n", path.constData(), kWindowMainName);
    return 1;
  }
  return windowMain(argc, argv);
}

}  // namespace velmo
