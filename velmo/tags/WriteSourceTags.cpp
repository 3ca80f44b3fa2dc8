/*
 * Turns a source's tags into one ID3v2.3 block in memory and writes it at the descriptor's current
 * position. The overload that takes a path only reads the tags, then hands over to the other,
 * which renders, logs the pictures left out, writes, and reports the padding.
 */
#include "velmo/tags/WriteSourceTags.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/WriteAll.h"
#include "velmo/tags/Id3v2Render.h"
#include "velmo/tags/ReadTags.h"

#include <unistd.h>
#include <cerrno>

namespace velmo {

qint64 WriteSourceTags(const QString& sourcePath, int destination,
                       const std::function<void(const QString&)>& log, GainRoom* gainRoom,
                       const QString& sourceRecord) {
  return WriteSourceTags(sourcePath.isEmpty() ? SourceTags{} : ReadSourceTags(sourcePath), sourcePath, destination,
                         log, gainRoom, sourceRecord);
}

qint64 WriteSourceTags(const SourceTags& tags, const QString& sourcePath, int destination,
                       const std::function<void(const QString&)>& log, GainRoom* gainRoom,
                       const QString& sourceRecord) {
  QList<TagPicture> leftOut;
  const QByteArray tag = RenderId3v2Tag(tags, &leftOut, gainRoom ? kReplayGainTagRoom : 0, sourceRecord);
  if (log) {
    for (const TagPicture& picture : leftOut)
      log(QStringLiteral("%1: picture of type %2 (%3 bytes) left out of the MP3 tag, larger than %4 bytes")
              .arg(sourcePath)
              .arg(picture.type)
              .arg(picture.data.size())
              .arg(kMaxTagPictureBytes));
  }
  // Taken before the write moves the position. A descriptor that cannot seek fails here with
  // nothing written, but only when gainRoom asks for offsets.
  const off_t start = gainRoom ? ::lseek(destination, 0, SEEK_CUR) : 0;
  if (start < 0 || !WriteAll(destination, tag.constData(), size_t(tag.size())))
    throw Exception(QString::fromUtf16(u"Erreur d'écriture"));
  if (gainRoom) {
    // The layout counts from the tag's first byte, so start turns it into file offsets: padding at
    // 300 in a tag written at 0 stays 300.
    const Result<TagLayout> layout = ParseTagLayout(tag);
    *gainRoom = layout ? GainRoom{start + layout->paddingStart, start + layout->end} : GainRoom{};
  }
  return tag.size();
}

}  // namespace velmo
