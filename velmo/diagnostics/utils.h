#pragma once
// Small routines that several parts of the program share: file versions, the program's version
// text, the application title, file-name wildcards and the tick count.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace velmo {

// The fixed file version of a file: major << 48 | minor << 32 | release << 16 | build; 0 when the
// file carries none.
uint64_t ReadFileVersion(const QString& fileName);

// "major.minor.build" and the stage of the release number: 0 " beta", 1..14 " RC<n>", 15 on none.
QString VersionText(uint64_t fileVersion);

// The version text of the running executable.
QString GetVersionText();

// The application title (the task-bar text, "Velmo" or "Velmo 12.50% done"), the caption of the
// program's message boxes. Kept apart from QGuiApplication::applicationDisplayName, which Qt would
// append to every window's title. Callable from any thread.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// "*" matches any run of characters, "?" exactly one; everything else matches itself, case-sensitive.
// The whole text must match; an empty pattern or text never matches.
bool MatchWildcard(const QString& pattern, const QString& text);

// Writes all bytes at the descriptor's position, or at offset when it is not negative. False with
// errno set when the system refuses (as on a full disk); a write that takes nothing counts as full.
bool WriteAll(int fd, const void* bytes, size_t length, int64_t offset = -1);

// Milliseconds of a steady clock; tests may replace the clock (nullptr restores it).
uint64_t GetTickCount();
void SetTickCountSource(uint64_t (*source)());

}  // namespace velmo
