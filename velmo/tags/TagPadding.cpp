/*
 * Adds or replaces frames inside the padding of an ID3v2.3 tag without changing the tag's size or
 * moving the audio. WalkFrames does the reading for every entry point, over a ReadAt that serves
 * either bytes in memory or a file descriptor, and finds where the padding starts. Both in-place
 * writers make all their checks before the first write and end in WriteHiddenThenShow. That relies
 * on one rule: a zero byte where a frame ID would start ends the tag's frames for a reader. The
 * descriptor must be open for reading and writing, with the tag at offset 0.
 */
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
// start) or the end of the tag. TXXX frames' descriptions are collected for the check of `unique`;
// with `frames`, every frame is listed, small TXXX and PRIV frames with their bytes.
Result<TagLayout> WalkFrames(const ReadAt& read, const TagLib::ID3v2::Header& header, QStringList* descriptions,
                             std::vector<TagFrame>* frames = nullptr) {
  // The size in the header leaves out the header itself: a tagSize of 1000 puts the end at offset
  // 1010.
  const qint64 end = kHeaderSize + qint64(header.tagSize());
  qint64 position = kHeaderSize;
  // Fewer than ten bytes before the end cannot hold another frame header, so the walk stops there
  // and counts them as room.
  while (position + kHeaderSize <= end) {
    char bytes[kHeaderSize];
    if (!read(position, bytes, kHeaderSize)) return Failure(QStringLiteral("the ID3v2 tag is cut short"));
    if (bytes[0] == 0) break;  // padding
    // A v2.3 frame header: the ID, the size of what follows as a plain 32-bit big-endian number,
    // two bytes of flags.
    const TagLib::ByteVector id(bytes, 4);
    const unsigned frameSize = TagLib::ByteVector(bytes + 4, 4).toUInt();
    // Widened to 64 bits before adding, so a stated size of 4294967295 gives 4294967305 and is
    // refused below instead of wrapping to a small number.
    const qint64 size = kHeaderSize + qint64(frameSize);
    if (frameSize == 0 || position + size > end)
      return Failure(QStringLiteral("a frame of the ID3v2 tag runs past its end"));
    // The offset is that of the frame's header. Bytes stay empty for other kinds of frame and for
    // those above kDescriptionLimit, so a predicate given to ReplaceLastFrames must cope with
    // empty bytes.
    if (frames) frames->push_back({QByteArray(bytes, 4), position, {}});
    if (frames && id == "PRIV" && size <= kDescriptionLimit) {
      frames->back().bytes = QByteArray(int(size), '\0');
      if (!read(position, frames->back().bytes.data(), size)) return Failure(QStringLiteral("the ID3v2 tag is cut short"));
    }
    if ((descriptions || frames) && id == "TXXX" && size <= kDescriptionLimit) {
      // Header and body together, because createFrame parses a whole frame.
      TagLib::ByteVector data(unsigned(size), '\0');
      if (!read(position, data.data(), size)) return Failure(QStringLiteral("the ID3v2 tag is cut short"));
      if (frames) frames->back().bytes = QByteArray(data.data(), qsizetype(data.size()));
      const std::unique_ptr<TagLib::ID3v2::Frame> parsed(
          TagLib::ID3v2::FrameFactory::instance()->createFrame(data, &header));
      // The cast gives null when TagLib made no frame or one of another class; such a frame adds
      // no description.
      if (const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(parsed.get());
          text && descriptions)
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
    // Zero means the file ended early. errno is not set then, which is why callers report a short
    // tag without a system reason.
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
    // A short write goes on where it stopped: after 300 of 512 bytes, the next call writes 212 at
    // offset + 300.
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

// The whole padding at once: the frames with their first ID zero, and zeros behind them, which
// also clears what an update that died before showing its frames left there; then the ID.
Result<> WriteHiddenThenShow(int fd, const QByteArray& frames, const TagLayout& layout,
                             const std::function<void()>& beforeShowing) {
  // Callers have checked that frames holds at least four bytes and fits the room. With 120 bytes
  // of frames and a room of 512, 392 zeros follow, so the write ends exactly at the tag's end and
  // never touches the audio.
  QByteArray hidden = frames;
  hidden.append(QByteArray(layout.room() - frames.size(), '\0'));
  std::memset(hidden.data(), 0, 4);
  if (!PwriteAll(fd, hidden.constData(), hidden.size(), layout.paddingStart))
    return Failure(ErrnoText("writing the ID3v2 tag failed"));
  // The bodies must be on disk before the ID is. Otherwise a crash could leave a visible ID in
  // front of frames that were never stored.
  if (!Flush(fd)) return Failure(ErrnoText("flushing the ID3v2 tag failed"));
  if (beforeShowing) beforeShowing();
  // These four bytes make all the new frames visible at once, since a reader gets to the later
  // ones only through the first.
  if (!PwriteAll(fd, frames.constData(), 4, layout.paddingStart))
    return Failure(ErrnoText("writing the ID3v2 tag failed"));
  if (!Flush(fd)) return Failure(ErrnoText("flushing the ID3v2 tag failed"));
  return {};
}

}  // namespace

Result<TagLayout> ParseTagLayout(const QByteArray& tag) {
  if (tag.size() < kHeaderSize) return Failure(QStringLiteral("the file has no ID3v2 tag"));
  TagLib::ID3v2::Header header;
  if (const Result<> parsed = ParseHeader(tag.constData(), &header); !parsed) return parsed.failure();
  const ReadAt read = [&tag](qint64 offset, char* out, qint64 n) {
    // The header may state more bytes than the array holds; the walk then fails as cut short
    // instead of reading past the array.
    if (offset < 0 || offset + n > tag.size()) return false;
    std::memcpy(out, tag.constData() + offset, size_t(n));
    return true;
  };
  return WalkFrames(read, header, nullptr);
}

bool ReserveTagPadding(QByteArray& tag, qint64 room) {
  const Result<TagLayout> layout = ParseTagLayout(tag);
  // The array must end where its header says the tag does, or the appended zeros would not join
  // the padding.
  if (!layout || layout->end != tag.size()) return false;
  if (layout->room() >= room) return true;
  tag.append(QByteArray(room - layout->room(), '\0'));
  // The size field holds seven bits per byte, unlike the plain sizes of v2.3 frames. A tag of 1024
  // bytes states 1014, stored as 00 00 07 76.
  const TagLib::ByteVector size = TagLib::ID3v2::SynchData::fromUInt(unsigned(tag.size() - kHeaderSize));
  std::memcpy(tag.data() + 6, size.data(), 4);
  return true;
}

Result<> WriteFramesIntoPadding(int fd, const QByteArray& frames, const QStringList& unique,
                                 const std::function<void()>& beforeShowing) {
  // A first byte of zero would read as padding even after the ID is written, and the hidden write
  // needs a whole four-byte ID to hold back.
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
  // Case is ignored, so a value another program wrote as "replaygain_album_gain" also stops the
  // update.
  for (const QString& description : descriptions)
    if (unique.contains(description, Qt::CaseInsensitive))
      return Failure(QStringLiteral("the ID3v2 tag already holds %1").arg(description));
  if (layout.room() < frames.size())
    return Failure(QStringLiteral("the ID3v2 tag has room for %1 bytes of frames, not %2")
                       .arg(layout.room())
                       .arg(frames.size()));

  return WriteHiddenThenShow(fd, frames, layout, beforeShowing);
}

// Takes the same walk as the writers, but lists the frames in file order, which ReplaceLastFrames
// depends on.
Result<TagFrames> ReadTagFrames(int fd) {
  char bytes[kHeaderSize];
  if (!PreadAll(fd, bytes, kHeaderSize, 0)) return Failure(QStringLiteral("the file has no ID3v2 tag"));
  TagLib::ID3v2::Header header;
  if (const Result<> parsed = ParseHeader(bytes, &header); !parsed) return parsed.failure();
  const ReadAt read = [fd](qint64 offset, char* out, qint64 n) { return PreadAll(fd, out, n, offset); };
  TagFrames result;
  const Result<TagLayout> walked = WalkFrames(read, header, nullptr, &result.frames);
  if (!walked) return walked.failure();
  result.layout = *walked;
  return result;
}

// Replaces the run of matching frames at the end of the tag, or adds to the padding when nothing
// matches.
Result<> ReplaceLastFrames(int fd, const QByteArray& frames, const std::function<bool(const TagFrame&)>& replaced,
                           const std::function<void()>& beforeShowing) {
  if (frames.size() < 4 || frames.front() == 0) return Failure(QStringLiteral("no frames to add"));
  const Result<TagFrames> read = ReadTagFrames(fd);
  if (!read) return read.failure();
  TagLayout layout = read->layout;
  const auto first = std::find_if(read->frames.begin(), read->frames.end(), replaced);
  if (first != read->frames.end()) {
    // Everything from the first match to the tag's end gets overwritten, so a frame to keep behind
    // it must stop the update.
    if (!std::all_of(first, read->frames.end(), replaced))
      return Failure(QStringLiteral("the ID3v2 tag holds other frames after the ones to replace"));
    // The old frames' space becomes room. With matches at 60 and 110, padding from 160 and the end
    // at 672, the start moves to 60 and the room grows from 512 to 612.
    layout.paddingStart = first->offset;
  }
  if (layout.room() < frames.size())
    return Failure(QStringLiteral("the ID3v2 tag has room for %1 bytes of frames, not %2")
                       .arg(layout.room())
                       .arg(frames.size()));
  if (first != read->frames.end()) {
    // The old frames go from readers' sight first, so no reader ever sees old and new mixed.
    const char zeros[4] = {};
    // Clearing the first old ID hides the old frames behind it as well. Until the new ID is
    // written the tag shows neither set, so a failure from here on leaves the old values gone.
    if (!PwriteAll(fd, zeros, 4, layout.paddingStart)) return Failure(ErrnoText("writing the ID3v2 tag failed"));
    if (!Flush(fd)) return Failure(ErrnoText("flushing the ID3v2 tag failed"));
  }
  return WriteHiddenThenShow(fd, frames, layout, beforeShowing);
}

}  // namespace velmo
