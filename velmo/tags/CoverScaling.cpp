/*
 * Scales a cover through functions found in a separately loaded shared library. Module loads it
 * and looks up both entry points on the first call, under a once flag, so concurrent first callers
 * wait for one load. The outcome, success or failure, holds for the rest of the process, and
 * ScaleCover returns a stored failure as its own.
 */
#include "velmo/tags/CoverScaling.h"

#include "velmo/diagnostics/ProgramLocation.h"

#include <QString>
#include <dlfcn.h>
#include <mutex>

namespace velmo {
namespace {

// The two pointers may be called only while failure is empty.
struct CoverModule {
  ScaleCoverFunction scale = nullptr;
  FreeCoverFunction release = nullptr;
  QString failure;
};

// Loaded once, at the first cover to scale; never closed, as threads may still call into it.
const CoverModule& Module() {
  static CoverModule module;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    const QByteArray path = LibraryToLoad(kCoverModuleName);
    // A name without a slash would make dlopen search the system's library folders, so it is not
    // tried.
    void* handle = path.contains('/') ? dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
      module.failure = QStringLiteral("the cover module %1 cannot be loaded: %2")
                           .arg(QLatin1String(kCoverModuleName),
                                path.contains('/') ? QString::fromLocal8Bit(dlerror())
                                                   : QStringLiteral("it is neither beside the program nor in its lib/velmo folder"));
      return;
    }
    module.scale = reinterpret_cast<ScaleCoverFunction>(dlsym(handle, kScaleCoverName));
    module.release = reinterpret_cast<FreeCoverFunction>(dlsym(handle, kFreeCoverName));
    if (!module.scale || !module.release) module.failure = QStringLiteral("%1 has no entry point").arg(QLatin1String(kCoverModuleName));
  });
  return module;
}

}  // namespace

Result<std::optional<QByteArray>> ScaleCover(const QByteArray& picture, int maxPixels) {
  const CoverModule& module = Module();
  if (!module.failure.isEmpty()) return Failure(module.failure);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int scaled = module.scale(reinterpret_cast<const unsigned char*>(picture.constData()),
                                  static_cast<unsigned long>(picture.size()), maxPixels, &out, &outSize);
  if (scaled < 0) return Failure(QStringLiteral("the picture cannot be decoded"));
  if (scaled == 0) return std::optional<QByteArray>();
  // Copies the bytes, as the buffer belongs to the module and must go back to its own release
  // function.
  QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(outSize));
  module.release(out);
  return std::optional<QByteArray>(std::move(jpeg));
}

}  // namespace velmo
