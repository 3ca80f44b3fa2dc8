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

}  // namespace velmo
