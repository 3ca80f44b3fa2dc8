#include "velmo/tags/TagPadding.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/tags/TagText.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/textidentificationframe.h>

namespace velmo {
namespace {

constexpr qint64 kHeaderSize = 10;       // the tag's header, and a v2.3 frame's
constexpr qint64 kDescriptionLimit = 4096;  // larger TXXX frames are no ReplayGain values

// Reads n bytes at an offset of the tag; false when they are not all there.
using ReadAt = std::function<bool(qint64 offset, char* out, qint64 n)>;

QString ErrnoText(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), SystemText(errno)); }

// The tag's header, checked for what this writer updates: ID3v2.3, no unsynchronisation, no
// extended header.
Result<> ParseHeader(const char* bytes, TagLib::ID3v2::Header* header) {
  const TagLib::ByteVector data(bytes, unsigned(kHeaderSize));
  if (!data.startsWith("ID3")) return Failure(QStringLiteral("the file has no ID3v2 tag"));
  header->setData(data);
  if (header->majorVersion() != 3 || header->unsynchronisation() || header->extendedHeader())
    return Failure(QStringLiteral("the ID3v2 tag is of a kind this program does not update (version 2.%1)")
                       .arg(header->majorVersion()));
  return {};
}

// Walks the frame headers from the first frame to the padding (a zero byte where a frame ID would
// start) or the end of the tag. TXXX frames' descriptions are collected for the check of `unique`.
Result<TagLayout> WalkFrames(const ReadAt& read, const TagLib::ID3v2::Header& header, QStringList* descriptions) {
  const qint64 end = kHeaderSize + qint64(header.tagSize());
  qint64 position = kHeaderSize;
  while (position + kHeaderSize <= end) {
    char bytes[kHeaderSize];
    if (!read(position, bytes, kHeaderSize)) return Failure(QStringLiteral("the ID3v2 tag is cut short"));
    if (bytes[0] == 0) break;  // padding
    // A v2.3 frame header: the ID, the size of what follows as a plain 32-bit big-endian number,
    // two bytes of flags.
    const TagLib::ByteVector id(bytes, 4);
    const unsigned frameSize = TagLib::ByteVector(bytes + 4, 4).toUInt();
    const qint64 size = kHeaderSize + qint64(frameSize);
    if (frameSize == 0 || position + size > end)
      return Failure(QStringLiteral("a frame of the ID3v2 tag runs past its end"));
    if (descriptions && id == "TXXX" && size <= kDescriptionLimit) {
      TagLib::ByteVector data(unsigned(size), '\0');
      if (!read(position, data.data(), size)) return Failure(QStringLiteral("the ID3v2 tag is cut short"));
      const std::unique_ptr<TagLib::ID3v2::Frame> parsed(
          TagLib::ID3v2::FrameFactory::instance()->createFrame(data, &header));
      if (const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(parsed.get()))
        descriptions->append(FromTagLib(text->description()));
    }
    position += size;
  }
  TagLayout layout;
  layout.paddingStart = std::min(position, end);
  layout.end = end;
  return layout;
}

bool PreadAll(int fd, char* out, qint64 n, qint64 offset) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, size_t(n), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= got;
    offset += got;
  }
  return true;
}

bool PwriteAll(int fd, const char* bytes, qint64 n, qint64 offset) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, bytes, size_t(n), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= put;
    offset += put;
  }
  return true;
}

bool Flush(int fd) {
  while (::fdatasync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

Result<TagLayout> ParseTagLayout(const QByteArray& tag) {
  if (tag.size() < kHeaderSize) return Failure(QStringLiteral("the file has no ID3v2 tag"));
  TagLib::ID3v2::Header header;
  if (const Result<> parsed = ParseHeader(tag.constData(), &header); !parsed) return parsed.failure();
  const ReadAt read = [&tag](qint64 offset, char* out, qint64 n) {
    if (offset < 0 || offset + n > tag.size()) return false;
    std::memcpy(out, tag.constData() + offset, size_t(n));
    return true;
  };
  return WalkFrames(read, header, nullptr);
}

bool ReserveTagPadding(QByteArray& tag, qint64 room) {
  const Result<TagLayout> layout = ParseTagLayout(tag);
  if (!layout || layout->end != tag.size()) return false;
  if (layout->room() >= room) return true;
  tag.append(QByteArray(room - layout->room(), '\0'));
  const TagLib::ByteVector size = TagLib::ID3v2::SynchData::fromUInt(unsigned(tag.size() - kHeaderSize));
  std::memcpy(tag.data() + 6, size.data(), 4);
  return true;
}

Result<> WriteFramesIntoPadding(int fd, const QByteArray& frames, const QStringList& unique,
                                 const std::function<void()>& beforeShowing) {
  if (frames.size() < 4 || frames.front() == 0) return Failure(QStringLiteral("no frames to add"));
  char bytes[kHeaderSize];
  if (!PreadAll(fd, bytes, kHeaderSize, 0)) return Failure(QStringLiteral("the file has no ID3v2 tag"));
  TagLib::ID3v2::Header header;
  if (const Result<> parsed = ParseHeader(bytes, &header); !parsed) return parsed;
  QStringList descriptions;
  const ReadAt read = [fd](qint64 offset, char* out, qint64 n) { return PreadAll(fd, out, n, offset); };
  const Result<TagLayout> walked = WalkFrames(read, header, &descriptions);
  if (!walked) return walked.failure();
  const TagLayout& layout = *walked;
  for (const QString& description : descriptions)
    if (unique.contains(description, Qt::CaseInsensitive))
      return Failure(QStringLiteral("the ID3v2 tag already holds %1").arg(description));
  if (layout.room() < frames.size())
    return Failure(QStringLiteral("the ID3v2 tag has room for %1 bytes of frames, not %2")
                       .arg(layout.room())
                       .arg(frames.size()));

  // The whole padding at once: the frames with their first ID zero, and zeros behind them, which
  // also clears what an update that died before showing its frames left there.
  QByteArray hidden = frames;
  hidden.append(QByteArray(layout.room() - frames.size(), '\0'));
  std::memset(hidden.data(), 0, 4);
  if (!PwriteAll(fd, hidden.constData(), hidden.size(), layout.paddingStart))
    return Failure(ErrnoText("writing the ID3v2 tag failed"));
  if (!Flush(fd)) return Failure(ErrnoText("flushing the ID3v2 tag failed"));
  if (beforeShowing) beforeShowing();
  if (!PwriteAll(fd, frames.constData(), 4, layout.paddingStart))
    return Failure(ErrnoText("writing the ID3v2 tag failed"));
  if (!Flush(fd)) return Failure(ErrnoText("flushing the ID3v2 tag failed"));
  return {};
}

}  // namespace velmo
