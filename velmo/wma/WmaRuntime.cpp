/*
 * Finds the media runtime library's path and tests the version stored in that file, loading the
 * library only when its path has to come from the loader.
 */
#include "velmo/wma/WmaRuntime.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/diagnostics/ProgramLocation.h"
#include "velmo/diagnostics/Version.h"

#include <QFile>

#include <dlfcn.h>
#include <link.h>

namespace velmo {

QString FindWmaRuntime() {
  const QByteArray name = LibraryToLoad("libwmvcore.so");
  // A slash means the library was already located, so nothing is loaded.
  if (name.contains('/')) return PathFromBytes(name);
  // Elsewhere the loader's own search (LD_LIBRARY_PATH, its cache, the system's folders) decides.
  void* runtime = dlopen(name.constData(), RTLD_LAZY | RTLD_LOCAL);
  if (!runtime) return {};
  QString path;
  link_map* map = nullptr;
  if (dlinfo(runtime, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
    path = PathFromBytes(map->l_name);
  // The link map belongs to the loaded library, so its name is read before this call.
  dlclose(runtime);
  return path;
}

bool WmaRuntimeFileAvailable(const QString& path) {
  return !path.isEmpty() && IsWmaRuntimeVersionSufficient(ReadFileVersion(path));
}

bool WmaRuntimeAvailable() { return WmaRuntimeFileAvailable(FindWmaRuntime()); }

}  // namespace velmo
