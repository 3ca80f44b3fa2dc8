#include "velmo/diagnostics/Wildcard.h"

#include <QList>

namespace velmo {

bool MatchWildcard(const QString& pattern, const QString& text) {
  // Compared by characters (code points), so "?" stands for one character of a UTF-8 name.
  const QList<uint> p = pattern.toUcs4();
  const QList<uint> t = text.toUcs4();
  if (p.isEmpty() || t.isEmpty()) return false;
  qsizetype pi = 0, ti = 0;
  qsizetype restart = -1;  // pattern position after the last '*'
  qsizetype starText = 0;  // text position that '*' has swallowed up to
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      restart = ++pi;
      starText = ti;
    } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (restart >= 0) {
      pi = restart;
      ti = ++starText;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace velmo
