#include "velmo/engine/SourceLength.h"

#include <QRegularExpression>
#include <QString>
#include <vector>

namespace velmo {

bool SoundFileCutShort(SNDFILE* file) {
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size() - 1));
  // libsndfile logs a chunk whose size runs past the end of the file as "data : 352800 (should be
  // 199922)".
  static const QRegularExpression cut(QStringLiteral(R"(^\s*(?:data|SSND)\s*:\s*(\d+)\s*\(should be (\d+)\))"),
                                      QRegularExpression::MultilineOption);
  const QString text = QString::fromLatin1(log.data());
  for (auto match = cut.globalMatch(text); match.hasNext();) {
    const auto found = match.next();
    const qulonglong given = found.captured(1).toULongLong();
    const qulonglong there = found.captured(2).toULongLong();
    if (given != 0 && given != 0xFFFFFFFFull && given > there) return true;
  }
  return false;
}

}  // namespace velmo
