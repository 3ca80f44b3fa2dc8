#include "velmo/diagnostics/WmaRuntime.h"

#include "velmo/diagnostics/utils.h"

#include <QFile>

#include <dlfcn.h>
#include <link.h>

namespace velmo {

QString FindWmaRuntime() {
  // The loader's own search (LD_LIBRARY_PATH, the executable's $ORIGIN run path, the system's
  // folders) finds the very file that libvindra.so will be linked against.
  void* runtime = dlopen("libwmvcore.so", RTLD_LAZY | RTLD_LOCAL);
  if (!runtime) return {};
  QString path;
  link_map* map = nullptr;
  if (dlinfo(runtime, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
    path = QFile::decodeName(map->l_name);
  dlclose(runtime);
  return path;
}

bool WmaRuntimeFileAvailable(const QString& path) {
  return !path.isEmpty() && IsWmaRuntimeVersionSufficient(ReadFileVersion(path));
}

bool WmaRuntimeAvailable() { return WmaRuntimeFileAvailable(FindWmaRuntime()); }

}  // namespace velmo
