#pragma once
// The file version of a binary, as the Windows fixed version information gives it: the high 32 bits
// are major << 16 | minor, the low 32 bits release << 16 | build. Our binaries carry the four numbers
// in an ELF note (cmake/FileVersion.cmake); any other file has none.

#include <cstdint>

namespace fileversion {

// Where velmo_file_version() puts the numbers: a note named "Velmo" of type 1 whose descriptor is
// two 32-bit words, MS then LS, in the file's byte order.
inline constexpr const char* kNoteSection = ".note.velmo.version";
inline constexpr const char* kNoteName = "Velmo";
inline constexpr uint32_t kNoteType = 1;

// The version of the file at path; 0 when it has none or cannot be read. Never blocks on special
// files and never trusts the file's offsets.
uint64_t ReadFileVersion(const char* path);

constexpr uint64_t MakeFileVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
  return uint64_t(major) << 48 | uint64_t(minor) << 32 | uint64_t(release) << 16 | build;
}

}  // namespace fileversion
