#pragma once
// The test whether the media runtime libwmvcore.so is recent enough for WMA support (the WMA binding).

#include "velmo/diagnostics/ProgramLocation.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace velmo {

// True when the libwmvcore.so that the usual library search finds (the executable's folder, then
// an installed tree's <prefix>/lib/velmo) carries a file version of 9 or later.
bool WmaRuntimeAvailable();

// Path of the libwmvcore.so that the usual library search finds: the executable's folder, then
// <prefix>/lib/velmo beside an installed <prefix>/bin, then the loader's search (LD_LIBRARY_PATH,
// its cache, the system's folders). Empty when there is none.
QString FindWmaRuntime();

// The version test on one file: true when its file version has a major number of 9 or more.
bool WmaRuntimeFileAvailable(const QString& path);

// True for a file version (as ReadFileVersion gives it) whose major number is 9 or more.
constexpr bool IsWmaRuntimeVersionSufficient(uint64_t fileVersion) {
  return uint32_t(fileVersion >> 32) > 0x8FFFF;
}

}  // namespace velmo
