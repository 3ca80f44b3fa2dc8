/*
 * Turns a source record into one line of space-separated fields and back, and finds that line at
 * the start of an MP3. ReadSourceRecord checks the tag header and the first frame by hand, byte by
 * byte, then gives the frame's text to ParseSourceRecordText. Whatever does not match exactly
 * yields nothing rather than a partly filled record.
 */
#include "velmo/tags/SourceRecord.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <fcntl.h>
#include <unistd.h>

namespace velmo {
namespace {

constexpr char kVersion[] = "v1";
// The tag header and the record frame fit in this, whatever the path: a path is at most 4096 bytes,
// three times that percent-encoded.
constexpr qsizetype kRecordReadBytes = 16 * 1024;
constexpr int kTagHeaderBytes = 10;
constexpr int kFrameHeaderBytes = 10;

quint32 BigEndian(const char* bytes) {
  // The uchar casts keep bytes above 0x7F from being sign-extended; 00 00 01 2C gives 300.
  return quint32(uchar(bytes[0])) << 24 | quint32(uchar(bytes[1])) << 16 | quint32(uchar(bytes[2])) << 8 |
         quint32(uchar(bytes[3]));
}

}  // namespace

QString SourceRecordText(const SourceRecord& record) {
  const QString content = record.contentDigest.isEmpty() ? QString() : QStringLiteral("content=%1 ").arg(record.contentDigest);
  // The last three values go in through a single arg call. In a chain, a later arg could take the
  // "%20" of an encoded path for a place marker. The path's own spaces are encoded, but the
  // settings and content digests must contain none, or the text splits into too many fields.
  return QStringLiteral("%1 size=%2 mtime=%3 settings=%4 %5source=%6")
      .arg(QLatin1String(kVersion))
      .arg(record.size)
      .arg(record.modifiedNs)
      .arg(record.settingsDigest, content, QString::fromLatin1(PathBytes(record.source).toPercentEncoding("/")));
}

std::optional<SourceRecord> ParseSourceRecordText(const QString& text) {
  const QStringList fields = text.split(u' ');
  // The content digest came later: a record without it has five fields.
  const bool hasContent = fields.size() == 6;
  if ((fields.size() != 5 && !hasContent) || fields[0] != QLatin1String(kVersion)) return std::nullopt;
  // The order of the fields is fixed: "size=123" at index 1 gives "123" for the key "size", and
  // another key there gives nothing.
  const auto value = [&fields](int index, const char* key) -> std::optional<QString> {
    const QString prefix = QLatin1String(key) + u'=';
    if (!fields[index].startsWith(prefix)) return std::nullopt;
    return fields[index].mid(prefix.size());
  };
  const auto size = value(1, "size"), modified = value(2, "mtime"), digest = value(3, "settings"),
             source = value(hasContent ? 5 : 4, "source");
  // A missing content field counts as present but empty, so the check below refuses only a sixth
  // field that is not "content=".
  const auto content = hasContent ? value(4, "content") : std::optional<QString>(QString());
  if (!size || !modified || !digest || !source || !content) return std::nullopt;
  bool sizeRead = false, modifiedRead = false;
  SourceRecord record;
  record.size = size->toLongLong(&sizeRead);
  record.modifiedNs = modified->toLongLong(&modifiedRead);
  record.settingsDigest = *digest;
  record.contentDigest = *content;
  record.source = PathFromBytes(QByteArray::fromPercentEncoding(source->toLatin1()));  // its bytes, UTF-8 or not
  if (!sizeRead || !modifiedRead || record.source.isEmpty()) return std::nullopt;
  return record;
}

std::optional<SourceRecord> ReadSourceRecord(const QString& path) {
  const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray bytes(kRecordReadBytes, Qt::Uninitialized);
  const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
  ::close(fd);
  // Also covers a failed read, where got is -1, as for a FIFO. The truncation below drops the part
  // of the buffer that was never filled.
  if (got < kTagHeaderBytes + kFrameHeaderBytes) return std::nullopt;
  bytes.truncate(got);
  // ID3v2.3 as Velmo writes it: no unsynchronisation, no extended header, plain frame sizes.
  if (!bytes.startsWith("ID3") || bytes[3] != 3 || (uchar(bytes[5]) & 0xC0) != 0) return std::nullopt;
  const char* frame = bytes.constData() + kTagHeaderBytes;
  if (QByteArray(frame, 4) != "TXXX") return std::nullopt;
  const quint32 frameSize = BigEndian(frame + 4);
  // The body needs at least its encoding byte and the zero that ends the description, and must lie
  // wholly within the bytes read.
  if (frameSize < 2 || kTagHeaderBytes + kFrameHeaderBytes + qsizetype(frameSize) > bytes.size()) return std::nullopt;
  const QByteArray body = bytes.mid(kTagHeaderBytes + kFrameHeaderBytes, frameSize);
  if (body[0] != 0) return std::nullopt;  // Latin-1, as the record is written
  // The search starts behind the encoding byte. The 12 characters of VELMO_SOURCE fill bytes 1 to
  // 12, so end is 13 and the text starts at 14.
  const qsizetype end = body.indexOf('\0', 1);
  if (end < 0 || body.mid(1, end - 1) != kSourceRecordDescription) return std::nullopt;
  QByteArray text = body.mid(end + 1);
  if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text.truncate(nul);
  return ParseSourceRecordText(QString::fromLatin1(text));
}

}  // namespace velmo
