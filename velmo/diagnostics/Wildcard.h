#pragma once
// File-name wildcards as the folder scans use them.
#include <QString>

namespace velmo {

// "*" matches any run of characters, "?" exactly one; everything else matches itself, case-sensitive.
// The whole text must match; an empty pattern or text never matches.
bool MatchWildcard(const QString& pattern, const QString& text);

}  // namespace velmo
