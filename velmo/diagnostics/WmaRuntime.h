#pragma once
// The test whether the media runtime libwmvcore.so is recent enough for WMA support (unit utils).

#include <QString>
#include <cstdint>

namespace velmo {

// True when the libwmvcore.so that the usual library search finds (the executable's folder first)
// carries a file version of 9 or later.
bool WmaRuntimeAvailable();

// Path of the libwmvcore.so that the usual library search finds; empty when there is none or it
// cannot be loaded.
QString FindWmaRuntime();

// The version test on one file: true when its file version has a major number of 9 or more.
bool WmaRuntimeFileAvailable(const QString& path);

// True for a file version (as ReadFileVersion gives it) whose major number is 9 or more.
constexpr bool IsWmaRuntimeVersionSufficient(uint64_t fileVersion) {
  return uint32_t(fileVersion >> 32) > 0x8FFFF;
}

}  // namespace velmo
