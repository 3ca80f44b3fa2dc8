#include "velmo/wma/WmaRuntime.h"

#include "velmo/diagnostics/Version.h"

#include <QFile>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace velmo {

QByteArray LibraryToLoad(const char* bareName) {
  char executable[4096];
  const ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (n > 0) {
    QByteArray path(executable, int(n));
    path.truncate(path.lastIndexOf('/') + 1);
    path += bareName;
    if (access(path.constData(), F_OK) == 0) return path;
  }
  return QByteArray(bareName);
}

QString FindWmaRuntime() {
  const QByteArray name = LibraryToLoad("libwmvcore.so");
  if (name.contains('/')) return QFile::decodeName(name);
  // Elsewhere the loader's own search (LD_LIBRARY_PATH, its cache, the system's folders) decides.
  void* runtime = dlopen(name.constData(), RTLD_LAZY | RTLD_LOCAL);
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
