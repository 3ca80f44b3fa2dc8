#pragma once
// Renders a source's tags as an ID3v2.3 tag (UTF-16 text), the version every player and file
// manager reads, to be written in front of the first MP3 frame.

#include "velmo/tags/SourceTags.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmo {

// Pictures larger than this are left out: they would make the tag as large as the audio.
inline constexpr qsizetype kMaxTagPictureBytes = 16 * 1024 * 1024;

// The description of the TXXX frame of a catalogue number, the name players read it by.
inline const QString kCatalogNumberDescription = QStringLiteral("CATALOGNUMBER");

// The whole tag, header to padding; empty when there is nothing to write. Title TIT2, artist TPE1,
// album TALB, album artist TPE2, track TRCK, disc TPOS, year TYER and day TDAT, genre TCON, composer TCOM,
// comment COMM, ISRC TSRC, catalogue number TXXX "CATALOGNUMBER", pictures APIC (the front cover first, the others in their order). Pictures over
// kMaxTagPictureBytes are left out and added to *leftOut when given. With reserve, the tag is
// rendered even when there is nothing to carry, and its padding holds at least reserve bytes. A
// non-empty sourceRecord (SourceRecordText) becomes the tag's first frame, TXXX "VELMO_SOURCE" in
// Latin-1, where ReadSourceRecord looks for it; it too makes a tag of its own.
QByteArray RenderId3v2Tag(const SourceTags& tags, QList<TagPicture>* leftOut = nullptr, qint64 reserve = 0,
                          const QString& sourceRecord = {});

}  // namespace velmo
