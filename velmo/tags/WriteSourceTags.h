#pragma once
// The encoder thread's one call for tags: the source's tags as an ID3v2.3 tag at the current
// position of a freshly opened MP3 file, before its first frame, so no second pass rewrites the
// file (beWriteVBRHeader finds the frame after the tag).

#include "velmo/tags/ReplayGainTags.h"
#include "velmo/tags/SourceTags.h"

#include <QString>
#include <functional>

namespace velmo {

// Writes the tag and returns its size in bytes; 0 when the source has no tags (nothing is
// written). Each picture left out of the tag is told to log as one line. Raises velmo::Exception
// ("Erreur d'écriture") when writing fails. With gainRoom, for an MP3 that gets ReplayGain frames:
// a tag is written even when the source has none, its padding keeps kReplayGainTagRoom bytes, and
// *gainRoom says where (for WriteTrackGain). An empty sourcePath carries no tags: with gainRoom,
// the tag holds only the room. A non-empty sourceRecord (SourceRecordText) goes first in the tag,
// which it makes even for a source without tags.
qint64 WriteSourceTags(const QString& sourcePath, int destination,
                       const std::function<void(const QString&)>& log, GainRoom* gainRoom = nullptr,
                       const QString& sourceRecord = {});
// The same with the source's tags read already (by whichever library reads its container);
// sourcePath only names the source in the log's lines.
qint64 WriteSourceTags(const SourceTags& tags, const QString& sourcePath, int destination,
                       const std::function<void(const QString&)>& log, GainRoom* gainRoom = nullptr,
                       const QString& sourceRecord = {});

}  // namespace velmo
