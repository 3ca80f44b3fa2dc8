#include "velmo/engine/SourceLength.h"

#include <QRegularExpression>
#include <QString>
#include <vector>

namespace velmo {
namespace {

constexpr qulonglong kOpenSize = 0xFFFFFFFFull;  // what streaming writers leave in a 32-bit size

}  // namespace

HeaderLength ReadHeaderLength(SNDFILE* file) {
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size() - 1));
  const QString text = QString::fromLatin1(log.data());
  HeaderLength result;

  // libsndfile logs each chunk with its size in decimal ("data : 88200"), and a size that runs
  // past the end of the file as "data : 352800 (should be 199922)". RF64 logs its placeholder
  // sizes in hex: its real sizes are in the ds64 chunk.
  static const QRegularExpression chunk(
      QStringLiteral(R"(^\s*(RIFF|RIFX|FORM|data|SSND)\s*:\s*(\d+)(?![\dxX])(?:\s*\(should be (\d+)\))?)"),
      QRegularExpression::MultilineOption);
  // What an empty data chunk is followed by in the log when the file ends there or goes on with
  // chunks: the log's end, "End", or the next chunk's line ("LIST : 26").
  static const QRegularExpression nextIsChunk(QStringLiteral(R"(\G[^\n]*\n?\s*(?:$|End\b|\S{3,4}\s*:))"));
  for (auto match = chunk.globalMatch(text); match.hasNext();) {
    const auto found = match.next();
    const QString name = found.captured(1);
    const qulonglong given = found.captured(2).toULongLong();
    const bool container = name == u"RIFF" || name == u"RIFX" || name == u"FORM";
    if (given == kOpenSize || (container && given == 0)) result.stated = false;
    if (container) continue;
    if (!found.captured(3).isEmpty()) {
      const qulonglong there = found.captured(3).toULongLong();
      if (given == 0 && there > 0) result.stated = false;  // AIFF: SSND of 0 before sample data
      if (given != 0 && given != kOpenSize && given > there) result.cutShort = true;
    } else if (given == 0 && !nextIsChunk.match(text, found.capturedEnd()).hasMatch()) {
      // WAV: a data chunk of 0 bytes, and then bytes libsndfile cannot take for a chunk ("Have 0
      // marker", "Unknown chunk marker"): the sample data a streaming writer has not counted yet.
      result.stated = false;
    }
  }
  static const QRegularExpression auOpen(QStringLiteral(R"(^\s*Data Size\s*:\s*-1\b)"),
                                         QRegularExpression::MultilineOption);
  if (auOpen.match(text).hasMatch()) result.stated = false;
  return result;
}

}  // namespace velmo
