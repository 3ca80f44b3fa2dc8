#pragma once
// Frames added to an ID3v2.3 tag in place, in the padding it reserved, so the MP3 behind it is
// never rewritten. The update is atomic for readers: the new frames are first written with their
// first frame ID left zero, where every reader sees padding and stops; once they are on disk the
// four ID bytes are written in one call. A crash leaves the old tag, or the new one; any part of
// the ID that reached the disk is no valid frame ID, which readers take as the end of the frames.

#include "velmo/diagnostics/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmo {

// Where the frames of an ID3v2.3 tag at the start of a file end.
struct TagLayout {
  qint64 paddingStart = 0;  // first byte after the last frame
  qint64 end = 0;           // first byte after the tag (its padding included)
  qint64 room() const { return end - paddingStart; }
};

// The layout of the ID3v2.3 tag in these bytes (header and frames, from the tag's first byte);
// fails with the reason when there is none or it is one this writer does not update (another
// version, unsynchronised, an extended header, frames that run past the tag).
Result<TagLayout> ParseTagLayout(const QByteArray& tag);

// Appends zero bytes to a rendered ID3v2.3 tag until its padding holds at least `room` bytes, and
// sets its header's size. False when the bytes are no tag this writer knows.
bool ReserveTagPadding(QByteArray& tag, qint64 room);

// Writes rendered ID3v2.3 frames into the padding of the tag at the start of the open file (read
// and write access), atomically as said above; succeeds once they are in the tag and on disk. Fails
// changing nothing when there is no tag, one of a layout this writer does not update, too little
// room, or a TXXX frame with one of the descriptions in `unique` already; fails leaving the old tag
// or the new when reading, writing or flushing fails (the reason says which and why).
// beforeShowing runs when the hidden frames are on disk, just before their ID is written (tests
// stop the process there).
Result<> WriteFramesIntoPadding(int fd, const QByteArray& frames, const QStringList& unique,
                                 const std::function<void()>& beforeShowing = {});

// One frame of an ID3v2.3 tag: its ID, where its header starts in the file, and its whole bytes
// (header included) when it is a TXXX or PRIV frame of at most 4 KiB, the only ones read here.
struct TagFrame {
  QByteArray id;
  qint64 offset = 0;
  QByteArray bytes;
};

// The frames of the ID3v2.3 tag at the start of the open file, up to its padding, and its layout.
struct TagFrames {
  TagLayout layout;
  std::vector<TagFrame> frames;
};
Result<TagFrames> ReadTagFrames(int fd);

// Replaces the tag's last frames, from the first that `replaced` accepts on, with `frames` (added
// to the padding when no frame is accepted). Fails changing nothing when a frame after the first
// accepted one is not accepted (it would be lost), or as WriteFramesIntoPadding does. For readers
// the update goes in three steps, each on disk before the next: the old frames are hidden (the first
// one's ID zeroed), the new ones are written hidden, then their ID is shown. A crash leaves the old
// frames, none of them, or the new ones.
Result<> ReplaceLastFrames(int fd, const QByteArray& frames, const std::function<bool(const TagFrame&)>& replaced,
                           const std::function<void()>& beforeShowing = {});

}  // namespace velmo
