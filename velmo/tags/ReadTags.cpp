/*
 * Reads a source's tags into one SourceTags, whatever the container. ReadSourceTags opens the file
 * read-only and hands TagLib's file object to AddFileTags, which takes the text fields from the
 * common property map and then picks the picture reader by the object's concrete type. WAV goes
 * its own way, with its ID3 chunk read before its INFO chunk. Text fields are filled through
 * SetIfEmpty, so the first reader to find a value wins and the order of calls is the order of
 * preference; pictures are appended instead.
 */
#include "velmo/tags/ReadTags.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/tags/RiffInfoText.h"
#include "velmo/tags/TagText.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace velmo {
namespace {

// Makes a copy that outlives the TagLib file, which is gone when ReadSourceTags returns.
QByteArray Bytes(const TagLib::ByteVector& data) { return QByteArray(data.data(), qsizetype(data.size())); }

// A value of blanks alone trims to nothing and leaves the field open for the next call.
void SetIfEmpty(QString& field, const QString& value) {
  if (field.isEmpty()) field = value.trimmed();
}

// Every value of a key, several joined the way ID3v2.3 lists them.
QString Values(const TagLib::PropertyMap& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return {};
  // The artists A and B become "A/B".
  QStringList values;
  for (const TagLib::String& value : it->second) values << FromTagLib(value);
  return values.join(QStringLiteral("/"));
}

// "n/total" from a number and a total kept apart, as Vorbis comments do.
QString NumberOf(const TagLib::PropertyMap& map, const char* number,
                 std::initializer_list<const char*> totals) {
  const QString n = Values(map, number).trimmed();
  // Number 3 with a total of 12 becomes "3/12". A number that has its slash already stays as it
  // is, and a total without a number is dropped.
  if (n.isEmpty() || n.contains(u'/')) return n;
  // The first key with a value is used, so callers list the totals in order of preference.
  for (const char* key : totals) {
    const QString total = Values(map, key).trimmed();
    if (!total.isEmpty()) return n + u'/' + total;
  }
  return n;
}

void AddProperties(SourceTags& tags, const TagLib::PropertyMap& map) {
  SetIfEmpty(tags.title, Values(map, "TITLE"));
  SetIfEmpty(tags.artist, Values(map, "ARTIST"));
  SetIfEmpty(tags.album, Values(map, "ALBUM"));
  SetIfEmpty(tags.albumArtist, Values(map, "ALBUMARTIST"));
  SetIfEmpty(tags.track, NumberOf(map, "TRACKNUMBER", {"TRACKTOTAL", "TOTALTRACKS"}));
  SetIfEmpty(tags.disc, NumberOf(map, "DISCNUMBER", {"DISCTOTAL", "TOTALDISCS"}));
  SetIfEmpty(tags.date, Values(map, "DATE"));
  SetIfEmpty(tags.genre, Values(map, "GENRE"));
  SetIfEmpty(tags.composer, Values(map, "COMPOSER"));
  // COMMENT goes first; DESCRIPTION counts only when that left the field empty.
  SetIfEmpty(tags.comment, Values(map, "COMMENT"));
  SetIfEmpty(tags.comment, Values(map, "DESCRIPTION"));  // the Vorbis comments' name for it
}

// RIFF INFO has no property mapping in TagLib: its chunk ids, read directly.
void AddInfoFields(SourceTags& tags, const TagLib::RIFF::Info::Tag& info) {
  const TagLib::RIFF::Info::FieldListMap fields = info.fieldListMap();
  const auto field = [&](const char* id) {
    const auto it = fields.find(id);
    return it == fields.end() ? QString() : FromTagLib(it->second);
  };
  SetIfEmpty(tags.title, field("INAM"));
  SetIfEmpty(tags.artist, field("IART"));
  SetIfEmpty(tags.album, field("IPRD"));
  // IPRT is preferred; ITRK fills in only when it is missing or blank.
  SetIfEmpty(tags.track, field("IPRT"));
  SetIfEmpty(tags.track, field("ITRK"));
  SetIfEmpty(tags.date, field("ICRD"));
  SetIfEmpty(tags.genre, field("IGNR"));
  SetIfEmpty(tags.comment, field("ICMT"));
}

void AddId3Pictures(SourceTags& tags, const TagLib::ID3v2::Tag& id3) {
  // The list holds base class pointers; a frame that is no AttachedPictureFrame is skipped instead
  // of being read as one.
  for (const TagLib::ID3v2::Frame* frame : id3.frameList("APIC"))
    if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
      tags.pictures.push_back({int(apic->type()), FromTagLib(apic->mimeType()),
                               FromTagLib(apic->description()), Bytes(apic->picture())});
}

// Serves FLAC's own picture blocks as well as the pictures inside Vorbis and Opus comments, since
// TagLib gives both as the same type.
void AddFlacPictures(SourceTags& tags, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
  for (const TagLib::FLAC::Picture* picture : pictures)
    tags.pictures.push_back({int(picture->type()), FromTagLib(picture->mimeType()),
                             FromTagLib(picture->description()), Bytes(picture->data())});
}

void AddAsfAttributes(SourceTags& tags, const TagLib::ASF::Tag& asf) {
  const TagLib::ASF::AttributeListMap& attributes = asf.attributeListMap();
  // Some writers keep the comment as an attribute rather than in the content description.
  if (attributes.contains("Description") && !attributes["Description"].isEmpty())
    SetIfEmpty(tags.comment, FromTagLib(attributes["Description"].front().toString()));
  // Ends only the picture part: the comment has been taken by now.
  if (!attributes.contains("WM/Picture")) return;
  for (const TagLib::ASF::Attribute& attribute : attributes["WM/Picture"]) {
    const TagLib::ASF::Picture picture = attribute.toPicture();
    // An attribute that does not hold a well-formed picture comes back invalid and is skipped.
    if (picture.isValid())
      tags.pictures.push_back({int(picture.type()), FromTagLib(picture.mimeType()),
                               FromTagLib(picture.description()), Bytes(picture.picture())});
  }
}

void AddMp4Covers(SourceTags& tags, const TagLib::MP4::Tag& mp4) {
  if (!mp4.contains("covr")) return;
  for (const TagLib::MP4::CoverArt& cover : mp4.item("covr").toCoverArtList()) {
    // A format other than these three is labelled JPEG.
    const char* mime = cover.format() == TagLib::MP4::CoverArt::PNG    ? "image/png"
                       : cover.format() == TagLib::MP4::CoverArt::BMP  ? "image/bmp"
                       : cover.format() == TagLib::MP4::CoverArt::GIF  ? "image/gif"
                                                                       : "image/jpeg";
    // MP4 keeps no picture type: the one picture of an album's file is its cover.
    tags.pictures.push_back({kFrontCoverPicture, QString::fromLatin1(mime), {}, Bytes(cover.data())});
  }
}

// What TagLib maps of an APE tag misses; and its pictures, each a binary item "Cover Art (<type>)":
// a file name, a NUL, the image.
void AddApeTag(SourceTags& tags, const TagLib::APE::Tag* ape) {
  if (!ape) return;
  // FFmpeg writes the album artist under its own key, which TagLib leaves unmapped.
  SetIfEmpty(tags.albumArtist, Values(ape->properties(), "ALBUM_ARTIST"));
  // TagLib keeps APE item keys in upper case, so the keys here must be too. The numbers are
  // ID3v2's picture types, where 4 is the back cover.
  static const std::pair<const char*, int> kItems[] = {{"COVER ART (FRONT)", kFrontCoverPicture},
                                                       {"COVER ART (BACK)", 4}};
  for (const auto& [key, type] : kItems) {
    const auto it = ape->itemListMap().find(key);
    // A text or link item under the same key holds no image bytes.
    if (it == ape->itemListMap().end() || it->second.type() != TagLib::APE::Item::Binary) continue;
    const QByteArray value = Bytes(it->second.binaryData());
    // For "a.jpg", a NUL and the image, nul is 5 and the image starts at byte 6. Without a NUL the
    // image's start is unknown, so the item is skipped.
    const qsizetype nul = value.indexOf('\0');
    if (nul < 0) continue;
    const QByteArray data = value.mid(nul + 1);
    const char* mime = data.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
    tags.pictures.push_back({type, QString::fromLatin1(mime), {}, data});
  }
}

void AddFileTags(SourceTags& tags, TagLib::File& file) {
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
    // The ID3 chunk first: it holds more fields, in a declared encoding.
    if (wav->hasID3v2Tag()) {
      AddProperties(tags, wav->ID3v2Tag()->properties());
      AddId3Pictures(tags, *wav->ID3v2Tag());
    }
    // INFO fills only the fields the ID3 chunk left empty.
    if (wav->hasInfoTag()) AddInfoFields(tags, *wav->InfoTag());
    return;
  }
  // Fills the text fields for the formats other than WAV; the chain below adds what the property
  // map does not give, chiefly pictures.
  AddProperties(tags, file.properties());
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
    if (aiff->hasID3v2Tag()) AddId3Pictures(tags, *aiff->tag());
  } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
    AddFlacPictures(tags, flac->pictureList());
    // A FLAC file can hold pictures in its own blocks and in its comment, so both places are read.
    if (flac->hasXiphComment()) AddFlacPictures(tags, flac->xiphComment()->pictureList());
  } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(&file)) {
    AddFlacPictures(tags, vorbis->tag()->pictureList());
  } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(&file)) {
    AddFlacPictures(tags, opus->tag()->pictureList());
  } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
    AddAsfAttributes(tags, *asf->tag());
  } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
    if (mp4->hasMP4Tag()) AddMp4Covers(tags, *mp4->tag());
  } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
    // Null stands for a file without an APE tag, and AddApeTag then adds nothing.
    AddApeTag(tags, ape->hasAPETag() ? ape->APETag() : nullptr);
  } else if (auto* wavpack = dynamic_cast<TagLib::WavPack::File*>(&file)) {
    AddApeTag(tags, wavpack->hasAPETag() ? wavpack->APETag() : nullptr);
  } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(&file)) {
    AddApeTag(tags, mpc->hasAPETag() ? mpc->APETag() : nullptr);
  } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(&file)) {
    if (tta->hasID3v2Tag()) AddId3Pictures(tags, *tta->ID3v2Tag());
  } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
    if (mpeg->hasID3v2Tag()) AddId3Pictures(tags, *mpeg->ID3v2Tag());
  }
}

}  // namespace

SourceTags ReadSourceTags(const QString& path) {
  // Comes before the file is opened, as TagLib decodes the tags while opening it.
  UseRiffInfoTextDecoding();
  SourceTags tags;
  // Read-only, so a source is never opened for writing; the kind is told from the contents.
  const QByteArray name = PathBytes(path);
  // Declared before ref and so destroyed after it: a FileRef made from a stream uses the stream
  // without owning it.
  TagLib::FileStream stream(name.constData(), true);
  if (!stream.isOpen()) return tags;
  // False skips the audio properties, which the tags do not need.
  const TagLib::FileRef ref(&stream, false);
  // A file that cannot be read gives empty tags, just as one without tags does.
  if (ref.isNull() || !ref.file()->isValid()) return tags;
  AddFileTags(tags, *ref.file());
  return tags;
}

}  // namespace velmo
