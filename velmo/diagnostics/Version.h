#pragma once
// The file version a binary carries and the program's version text.
#include <QString>
#include <cstdint>

namespace velmo {

// The fixed file version of a file: major << 48 | minor << 32 | release << 16 | build; 0 when the
// file carries none.
uint64_t ReadFileVersion(const QString& fileName);

// "major.minor.build" and the stage of the release number: 0 " beta", 1..14 " RC<n>", 15 on none.
QString VersionText(uint64_t fileVersion);

// The version text of the running executable.
QString GetVersionText();

}  // namespace velmo
