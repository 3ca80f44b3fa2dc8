#include "velmo/engine/SourceLength.h"

#include <QRegularExpression>
#include <QString>
#include <vector>

namespace velmo {
namespace {

// From here up, a 32-bit size is a small negative number: the -8 libsndfile's own writer leaves in
// a FORM size until it closes the file, and the -1 of streaming writers.
constexpr qulonglong kPlaceholderSizes = 0xFFFFFFF0ull;

int MajorFormat(SNDFILE* file) {
  SF_INFO info{};
  sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  return info.format & SF_FORMAT_TYPEMASK;
}

// The WAV and AIFF sizes: the container's, and the sample data chunk's.
void ReadRiffAndFormSizes(const QString& text, HeaderLength& result) {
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
    if (given >= kPlaceholderSizes || (container && given == 0)) result.stated = false;
    if (container) continue;
    if (!found.captured(3).isEmpty()) {
      const qulonglong there = found.captured(3).toULongLong();
      if (given == 0 && there > 0) result.stated = false;  // AIFF: SSND of 0 before sample data
      if (given != 0 && given < kPlaceholderSizes && given > there) result.cutShort = true;
    } else if (given == 0 && !nextIsChunk.match(text, found.capturedEnd()).hasMatch()) {
      // WAV: a data chunk of 0 bytes, and then bytes libsndfile cannot take for a chunk ("Have 0
      // marker", "Unknown chunk marker"): the sample data a streaming writer has not counted yet.
      result.stated = false;
    }
  }
}

// A size libsndfile logs as "name : given" or "name : given (should be there)", where `there` is
// what the file holds: more given is a file cut short, less (0, -1, a placeholder) a writer that
// has not finished. Built once for each name by its caller: every source's open reads the log.
QRegularExpression LoggedSizePattern(const QString& name) {
  return QRegularExpression(QStringLiteral(R"(^\s*%1\s*:\s*(-?\d+)(?:\s*\(should be (\d+)\))?)").arg(name),
                            QRegularExpression::MultilineOption);
}

void ReadLoggedSize(const QString& text, const QRegularExpression& size, HeaderLength& result) {
  for (auto match = size.globalMatch(text); match.hasNext();) {
    const auto found = match.next();
    const qlonglong given = found.captured(1).toLongLong();
    if (given == -1) result.stated = false;
    if (found.captured(2).isEmpty()) continue;
    const qlonglong there = found.captured(2).toLongLong();
    if (given > there) result.cutShort = true;
    if (given < there) result.stated = false;
  }
}

// AU: "Data Size : 0" before sample data is a size not yet written.
bool AuDataNotCounted(const QString& text) {
  static const QRegularExpression length(QStringLiteral(R"(^Length\s*:\s*(\d+))"), QRegularExpression::MultilineOption);
  static const QRegularExpression offset(QStringLiteral(R"(^\s*Data Offset\s*:\s*(\d+))"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression empty(QStringLiteral(R"(^\s*Data Size\s*:\s*0\s*$)"), QRegularExpression::MultilineOption);
  if (!empty.match(text).hasMatch()) return false;
  const auto fileLength = length.match(text), dataOffset = offset.match(text);
  return fileLength.hasMatch() && dataOffset.hasMatch() &&
         fileLength.captured(1).toULongLong() > dataOffset.captured(1).toULongLong();
}

// RF64 counts its frames in the ds64 chunk; libsndfile says when the data holds fewer.
bool Rf64FramesMissing(const QString& text) {
  static const QRegularExpression mismatch(
      QStringLiteral(R"(Calculated frame count (\d+) does not match value from 'ds64' chunk of (\d+))"));
  const auto found = mismatch.match(text);
  return found.hasMatch() && found.captured(1).toULongLong() < found.captured(2).toULongLong();
}

}  // namespace

HeaderLength ReadHeaderLength(SNDFILE* file) {
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size() - 1));
  const QString text = QString::fromLatin1(log.data());
  HeaderLength result;
  const int major = MajorFormat(file);
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
      ReadRiffAndFormSizes(text, result);
      // What libsndfile says of a WAV whose writer has not closed it yet (a RIFF size of 8).
      if (text.contains(QLatin1String("wasn't closed properly"))) result.stated = false;
      result.checked = result.stated && !result.cutShort;
      return result;
    case SF_FORMAT_AU: {
      static const QRegularExpression dataSize = LoggedSizePattern(QStringLiteral("Data Size"));
      ReadLoggedSize(text, dataSize, result);
      if (AuDataNotCounted(text)) result.stated = false;
      break;
    }
    case SF_FORMAT_W64: {
      static const QRegularExpression riffSize = LoggedSizePattern(QStringLiteral("riff"));
      ReadLoggedSize(text, riffSize, result);
      break;
    }
    case SF_FORMAT_RF64: {
      static const QRegularExpression riffSize = LoggedSizePattern(QStringLiteral("Riff size"));
      ReadLoggedSize(text, riffSize, result);
      if (Rf64FramesMissing(text)) result.cutShort = true;
      break;
    }
    case SF_FORMAT_CAF:
      break;
    default:
      // The others give no length libsndfile's count follows, or one it does not check: a recorder
      // of them cannot be told from a finished file here, so none is taken for whole.
      return result;
  }
  // libsndfile marks with "***" a header it could not follow (a size running past the file, a
  // chunk of garbage after the counted data), which in these formats is a header not yet written.
  if (text.contains(QLatin1String("***")) && !result.cutShort) result.stated = false;
  result.checked = result.stated && !result.cutShort && !text.contains(QLatin1String("should be"));
  return result;
}

}  // namespace velmo
