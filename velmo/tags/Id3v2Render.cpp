/*
 * Builds an ID3v2.3 tag in memory from a source's tags and returns its bytes. RenderId3v2Tag first
 * sifts the pictures, which helps decide whether there is anything to write, then adds the frames,
 * renders them with TagLib and last sees to the padding if a reserve is asked for. Frames are made
 * with new and handed to the tag, which owns and deletes them; an empty text adds no frame.
 */
#include "velmo/tags/Id3v2Render.h"

#include "velmo/tags/SourceRecord.h"
#include "velmo/tags/TagPadding.h"
#include "velmo/tags/TagText.h"

#include <QDate>
#include <algorithm>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tstringlist.h>

namespace velmo {
namespace {

using TagLib::ID3v2::AttachedPictureFrame;
using TagLib::ID3v2::CommentsFrame;
using TagLib::ID3v2::TextIdentificationFrame;
using TagLib::ID3v2::UserTextIdentificationFrame;

// ID3v2.3 knows only Latin-1 and UTF-16 text; UTF-8 came with ID3v2.4.
constexpr TagLib::String::Type kEncoding = TagLib::String::UTF16;

void AddText(TagLib::ID3v2::Tag& tag, const char* id, const QString& text) {
  if (text.isEmpty()) return;
  auto* frame = new TextIdentificationFrame(id, kEncoding);
  frame->setText(ToTagLib(text));
  tag.addFrame(frame);
}

// ID3v2.3 keeps a date in two frames: TYER, its year in four digits, and TDAT, its day and month
// as DDMM. A source's date is ISO 8601 ("2019", "2019-06", "2019-06-30", "2019-06-30T20:15");
// anything else carries no date.
struct Id3v23Date {
  QString year;
  QString dayMonth;
};

// "2019-06-30T20:15" gives the year 2019 and the day 3006; "2019-06" and the impossible
// "2019-02-30" give the year alone; "June 2019" gives nothing.
Id3v23Date DateFrames(const QString& date) {
  const QString year = date.left(4);
  const bool digits = year.size() == 4 && std::all_of(year.begin(), year.end(), [](QChar c) { return c.isDigit(); });
  if (!digits) return {};
  // The length test comes first to keep the indexes within the string; index 10 is read only when
  // there are more than 10 characters.
  const bool dayFollows = date.size() >= 10 && date[4] == u'-' && date[7] == u'-' &&
                          (date.size() == 10 || date[10] == u'T' || date[10] == u' ');
  const QDate day = dayFollows ? QDate::fromString(date.left(10), Qt::ISODate) : QDate();
  return {year, day.isValid() ? day.toString(QStringLiteral("ddMM")) : QString()};
}

void AddComment(TagLib::ID3v2::Tag& tag, const QString& text) {
  if (text.isEmpty()) return;
  auto* frame = new CommentsFrame(kEncoding);
  // A comment frame must carry a three-letter language code; the text's real language is not known
  // here.
  frame->setLanguage("eng");
  frame->setText(ToTagLib(text));
  tag.addFrame(frame);
}

void AddPicture(TagLib::ID3v2::Tag& tag, const TagPicture& picture) {
  auto* frame = new AttachedPictureFrame;
  frame->setTextEncoding(kEncoding);
  // ID3v2's picture types run from 0 to 0x14, so a type of 25 is written as 20 and a negative one
  // as 0.
  frame->setType(AttachedPictureFrame::Type(std::clamp(picture.type, 0, 0x14)));
  frame->setMimeType(ToTagLib(picture.mimeType));
  frame->setDescription(ToTagLib(picture.description));
  frame->setPicture(TagLib::ByteVector(picture.data.constData(), unsigned(picture.data.size())));
  tag.addFrame(frame);
}

}  // namespace

QByteArray RenderId3v2Tag(const SourceTags& tags, QList<TagPicture>* leftOut, qint64 reserve,
                          const QString& sourceRecord) {
  // Pointers into tags.pictures spare a copy of the image bytes; they must stay valid until the
  // last AddPicture.
  std::vector<const TagPicture*> pictures;
  for (const TagPicture& picture : tags.pictures) {
    if (picture.data.isEmpty()) continue;
    if (picture.data.size() > kMaxTagPictureBytes) {
      if (leftOut) leftOut->append(picture);
      continue;
    }
    pictures.push_back(&picture);
  }
  // Stable, so that each group keeps its order: back, front, artist becomes front, back, artist.
  std::stable_partition(pictures.begin(), pictures.end(),
                        [](const TagPicture* p) { return p->type == kFrontCoverPicture; });
  // Checked after the sifting: a source whose only content is an empty or oversized picture yields
  // no bytes unless a reserve is asked for.
  if (!tags.hasText() && pictures.empty() && reserve <= 0 && sourceRecord.isEmpty()) return {};

  TagLib::ID3v2::Tag tag;
  if (!sourceRecord.isEmpty())
    tag.addFrame(new UserTextIdentificationFrame(kSourceRecordDescription,
                                                 TagLib::StringList(TagLib::String(sourceRecord.toStdString())),
                                                 TagLib::String::Latin1));
  AddText(tag, "TIT2", tags.title);
  AddText(tag, "TPE1", tags.artist);
  AddText(tag, "TALB", tags.album);
  AddText(tag, "TPE2", tags.albumArtist);
  AddText(tag, "TRCK", tags.track);
  AddText(tag, "TPOS", tags.disc);
  const Id3v23Date date = DateFrames(tags.date);
  AddText(tag, "TYER", date.year);
  AddText(tag, "TDAT", date.dayMonth);
  AddText(tag, "TCON", tags.genre);
  AddText(tag, "TCOM", tags.composer);
  AddComment(tag, tags.comment);
  AddText(tag, "TSRC", tags.isrc);
  if (!tags.catalog.isEmpty())
    tag.addFrame(new UserTextIdentificationFrame(ToTagLib(kCatalogNumberDescription), TagLib::StringList(ToTagLib(tags.catalog)),
                                                 kEncoding));
  for (const TagPicture* picture : pictures) AddPicture(tag, *picture);
  // The version is named because TagLib renders ID3v2.4 by default.
  const TagLib::ByteVector rendered = tag.render(TagLib::ID3v2::v3);
  QByteArray bytes(rendered.data(), qsizetype(rendered.size()));
  if (reserve > 0) ReserveTagPadding(bytes, reserve);
  return bytes;
}

}  // namespace velmo
