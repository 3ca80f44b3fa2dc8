#include "velmo/wma/WmaRuntime.h"

#include "velmo/diagnostics/ProgramLocation.h"
#include "velmo/diagnostics/Version.h"

#include <QFile>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace velmo {

QByteArray LibraryToLoad(const char* bareName) {
  const QString executableFolder = ExecutableFolder();
  if (!executableFolder.isEmpty()) {
    for (const QString& folder : {executableFolder, PrivateLibraryFolder()}) {
      const QByteArray path = QFile::encodeName(folder + u'/') + bareName;
      if (access(path.constData(), F_OK) == 0) return path;
    }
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
