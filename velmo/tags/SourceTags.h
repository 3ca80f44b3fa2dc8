#pragma once
// The metadata of a source that an MP3 made from it carries over, independent of any tag format.

#include <QByteArray>
#include <QString>
#include <vector>

namespace velmo {

// A picture with its ID3v2 picture type (3 = front cover; FLAC, Vorbis and ASF use the same
// numbers).
struct TagPicture {
  int type = 0;
  QString mimeType;
  QString description;
  QByteArray data;
};

inline constexpr int kFrontCoverPicture = 3;

// Text fields as the source holds them; empty when it has none. track and disc are "n" or
// "n/total".
struct SourceTags {
  QString title;
  QString artist;
  QString album;
  QString albumArtist;
  QString track;
  QString disc;
  QString date;
  QString genre;
  QString composer;
  QString comment;
  QString isrc;     // the recording's ISRC
  QString catalog;  // the release's catalogue number (a disc's UPC/EAN)
  std::vector<TagPicture> pictures;

  bool hasText() const;
  bool empty() const { return !hasText() && pictures.empty(); }
};

}  // namespace velmo
