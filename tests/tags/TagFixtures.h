#pragma once
// Tagged sources made by the ffmpeg command (FLAC, WAV with RIFF INFO, AIFF with an ID3 chunk,
// WMA, Ogg Vorbis, Opus, MP4 AAC, WavPack, TTA and Matroska) and by TagLib (a WAV with an `id3 ` chunk), all with the same values, text outside Latin-1
// included, and the MP3 tags read back with TagLib.

#include "velmo/tags/SourceTags.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <ostream>
#include <vector>

namespace velmo::test {

// The values every fixture is given; date is a year, as ID3v2.3 keeps it.
SourceTags FixtureValues();

// The fields of SourceTags by name, for tables and messages.
struct TagField {
  const char* name;
  QString SourceTags::*member;
};
const std::vector<TagField>& TagFields();

// A 16×16 PNG made by ffmpeg.
QByteArray CoverPng(const QString& folder);

struct TaggedKind {
  const char* name;
  const char* extension;
  QStringList fields;  // the mapped fields the container keeps (names of TagFields)
  bool cover;          // whether the fixture carries the cover as front cover
  bool lossy;          // decoded with a codec's own delay: its MP3's duration is the source's within a frame
  bool readByTagLib = true;  // else its tags come from FFmpeg's metadata (Matroska, TTA's APE tag)
};
const std::vector<TaggedKind>& TaggedKinds();
inline void PrintTo(const TaggedKind& kind, std::ostream* os) { *os << kind.name; }

// Writes the fixture of a kind (2 s of a 44.1 kHz stereo tone) at folder/<name>.<extension> and
// returns its path.
QString MakeTaggedSource(const TaggedKind& kind, const QString& folder);

// What TagLib reads from an MP3's ID3v2 tag, in the same fields; tagVersion is 0 when it has none.
// TagLib turns a v2.3 TYER into TDRC as it reads, so the frames as stored are listed apart.
struct Mp3Tags {
  SourceTags tags;
  int tagVersion = 0;
  QStringList storedFrames;       // frame ids in the file's order
  bool textIsUtf16 = true;        // every frame with text declares UTF-16
};
Mp3Tags ReadMp3Tags(const QString& path);

// The frame ids of an ID3v2.3 tag at the start of bytes, and whether every frame with text in
// it declares UTF-16 (encoding byte 1).
QStringList StoredId3v23Frames(const QByteArray& bytes, bool* textIsUtf16 = nullptr);

// The TXXX frames of the MP3's ID3v2 tag, by description (ReplayGain's values among them).
std::map<QString, QString> UserTexts(const QString& mp3);

}  // namespace velmo::test
